#pragma once

#include <QObject>
#include <QSize>
#include <QString>

// Options applied to the main window once at start.
struct WindowOptions
{
    QSize size;
    QSize minimumSize;
    bool centered = true;
    QString title;
};

// The desktop window service: size, title, prevent-close, show, hide, focus
// and close. With prevent-close on, the window's close button only emits
// closeRequested(); the owner decides what happens.
class WindowManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void applyOptions(const WindowOptions &options) = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // To the task bar, where the user can bring it back without a tray.
    virtual void minimize() = 0;
    virtual void focus() = 0;
    virtual void close() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;

Q_SIGNALS:
    void closeRequested();
};
