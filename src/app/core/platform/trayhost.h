#pragma once

#include "corvaneappexport.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <stdexcept>

namespace Corvane {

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

// One picture for the tray, drawn at several sizes: the panel picks the one
// nearest its own.
struct TrayIcon
{
    QList<QImage> images;
};

class CORVANE_APP_EXPORT TrayHostException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The menu-bar / system tray icon with its tooltip and keyed menu. The host
// implements it over the platform's tray; tests use a fake.
class CORVANE_APP_EXPORT TrayHost : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether a panel shows the icon now. Answers at once: a panel can
    // start, stop and come back at any time, and availableChanged() says so.
    virtual bool isAvailable() const = 0;
    // Whether this desktop draws its panel icons in one tone (symbolic)
    // rather than in colour.
    virtual bool prefersSymbolicIcons() const { return false; }
    // Shows (or replaces) the icon; the host keeps it and shows it to every
    // panel that appears later. Throws TrayHostException when the icon has
    // no usable image.
    virtual void setIcon(const TrayIcon &icon) = 0;
    virtual void setToolTip(const QString &text) = 0;
    // Replaces the whole menu, top to bottom.
    virtual void setMenu(const QList<TrayMenuItem> &items) = 0;
    // Opens the menu at the icon (or the pointer).
    virtual void popUpMenu() = 0;

Q_SIGNALS:
    void availableChanged(bool available);
    // The primary (left) click on the icon.
    void activated();
    // A request for the menu that the platform did not answer by itself.
    void menuRequested();
    // The user chose the menu item with this key.
    void menuItemClicked(const QString &key);
};

} // namespace Corvane
