#pragma once

#include <QObject>

#include <functional>

class MacVpnSafety;
class QWindow;

// The application-wide behaviour of the host: closing the window leaves the
// process running, reopening the application brings the window back, and
// quitting first runs the safety close-down. Installed as an event filter on
// the application: a quit request (QEvent::Quit, whatever sent it) is held
// back until the close-down is done.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    enum class TerminateReply { Now, Later };

    // `terminate` ends the process once the close-down is done.
    AppDelegate(QWindow *mainWindow, MacVpnSafety &safety, std::function<void()> terminate = defaultTerminate,
                QObject *parent = nullptr);

    bool shouldTerminateAfterLastWindowClosed() const { return false; }
    // Brings the main window back when no window is visible; always true.
    bool shouldHandleReopen(bool hasVisibleWindows);
    TerminateReply shouldTerminate();
    bool isClosingDown() const { return m_closingDown; }

    static void defaultTerminate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWindow *m_mainWindow;
    MacVpnSafety &m_safety;
    std::function<void()> m_terminate;
    bool m_closingDown = false;
};
