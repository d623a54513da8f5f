#include "quickwindowmanager.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

QuickWindowManager::QuickWindowManager(QWindow *window, QObject *parent)
    : WindowManager(parent)
    , m_window(window)
{
    m_window->installEventFilter(this);
}

void QuickWindowManager::applyOptions(const WindowOptions &options)
{
    if (!m_window)
        return;
    m_window->setMinimumSize(options.minimumSize);
    m_window->resize(options.size.expandedTo(options.minimumSize));
    if (options.centered) {
        const QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame(QPoint(), m_window->size());
            frame.moveCenter(screen->availableGeometry().center());
            m_window->setPosition(frame.topLeft());
        }
    }
    setTitle(options.title);
}

void QuickWindowManager::setTitle(const QString &title)
{
    if (m_window)
        m_window->setTitle(title);
}

void QuickWindowManager::setPreventClose(bool prevent)
{
    m_preventClose = prevent;
}

void QuickWindowManager::show()
{
    if (!m_window)
        return;
    // A minimised window comes back as it was.
    m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
}

void QuickWindowManager::hide()
{
    if (m_window)
        m_window->hide();
}

void QuickWindowManager::minimize()
{
    if (m_window)
        m_window->showMinimized();
}

void QuickWindowManager::focus()
{
    if (!m_window)
        return;
    m_window->raise();
    m_window->requestActivate();
}

void QuickWindowManager::close()
{
    if (m_window)
        m_window->close();
}

bool QuickWindowManager::isVisible() const
{
    return m_window && m_window->isVisible();
}

bool QuickWindowManager::isMinimized() const
{
    return m_window && m_window->windowStates().testFlag(Qt::WindowMinimized);
}

bool QuickWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && m_preventClose) {
        event->ignore();
        Q_EMIT closeRequested();
        return true;
    }
    return WindowManager::eventFilter(watched, event);
}
