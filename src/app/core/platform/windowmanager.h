#pragma once

#include "corvaneappexport.h"

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace Corvane {

// Options applied to the main window once at start. Sizes and places are in
// logical pixels; the service fits them to the screen's available area.
struct WindowOptions
{
    QSize size;
    QSize minimumSize;
    bool centered = true;
    QString title;
    // Where the window was when the last run left it; it opens there instead.
    std::optional<QRect> remembered;
};

// The desktop window service: size, title, prevent-close, show, hide, focus
// and close. With prevent-close on, the window's close button only emits
// closeRequested(); the owner decides what happens. The window never opens
// larger than its screen's available area, nor off it.
class CORVANE_APP_EXPORT WindowManager : public QObject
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
    // The window's place (its content, in logical pixels) once a move or a
    // resize by the user has settled; not while maximised or full screen.
    void placeChanged(const QRect &geometry);
};

} // namespace Corvane
