#pragma once

#include "core/platform/windowmanager.h"

#include <QPointer>

class QWindow;

// The window service over a Qt Quick window. Prevent-close is an event filter
// that turns the close event into closeRequested().
class QuickWindowManager : public WindowManager
{
    Q_OBJECT

public:
    explicit QuickWindowManager(QWindow *window, QObject *parent = nullptr);

    void applyOptions(const WindowOptions &options) override;
    void setTitle(const QString &title) override;
    void setPreventClose(bool prevent) override;
    bool isPreventClose() const override { return m_preventClose; }
    void show() override;
    void hide() override;
    void minimize() override;
    void focus() override;
    void close() override;
    bool isVisible() const override;
    bool isMinimized() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
    bool m_preventClose = false;
};
