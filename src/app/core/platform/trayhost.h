#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <stdexcept>

// One line of the tray menu. An item without a key cannot be chosen; a
// separator is drawn as a line.
struct TrayMenuItem
{
    QString key;
    QString label;
    bool enabled = true;
    bool separator = false;

    bool operator==(const TrayMenuItem &) const = default;
};

class TrayHostException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The menu-bar / system tray icon with its tooltip and keyed menu. The host
// implements it over the platform's tray; tests use a fake.
class TrayHost : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether the desktop shows tray icons at all. Without a tray the other
    // operations do nothing.
    virtual bool isAvailable() const = 0;
    // Shows the icon from an image file or resource. A template image is
    // tinted by the system to suit light and dark panels. Throws
    // TrayHostException when the image cannot be used.
    virtual void setIcon(const QString &imagePath, bool isTemplate) = 0;
    virtual void setToolTip(const QString &text) = 0;
    // Replaces the whole menu, top to bottom.
    virtual void setMenu(const QList<TrayMenuItem> &items) = 0;
    // Opens the menu at the icon (or the pointer).
    virtual void popUpMenu() = 0;

Q_SIGNALS:
    // The icon was clicked and the platform did not open the menu by itself.
    void iconClicked();
    // The user chose the menu item with this key.
    void menuItemClicked(const QString &key);
};
