#include "appdelegate.h"

#include "macvpnsafety.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qevent.h>

#include <algorithm>

AppDelegate::AppDelegate(QWindow *mainWindow, MacVpnSafety &safety, std::function<void()> terminate, QObject *parent)
    : QObject(parent)
    , m_mainWindow(mainWindow)
    , m_safety(safety)
    , m_terminate(std::move(terminate))
{
    QGuiApplication::setQuitOnLastWindowClosed(shouldTerminateAfterLastWindowClosed());
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

void AppDelegate::defaultTerminate()
{
    QCoreApplication::exit(0);
}

bool AppDelegate::shouldHandleReopen(bool hasVisibleWindows)
{
    if (hasVisibleWindows || !m_mainWindow)
        return true;
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->requestActivate();
    return true;
}

AppDelegate::TerminateReply AppDelegate::shouldTerminate()
{
    if (m_closingDown)
        return TerminateReply::Now;
    m_closingDown = true;
    qDebug() << "[Safety] quitting: stopping the tunnels first";
    m_safety.closeDown([terminate = m_terminate] { terminate(); });
    return TerminateReply::Later;
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != QCoreApplication::instance())
        return false;
    if (event->type() == QEvent::Quit) {
        // Never passed on: the application would close the window to quit,
        // and closing the window is how the user hides it.
        if (shouldTerminate() == TerminateReply::Now)
            m_terminate();
        return true;
    }
    if (event->type() == QEvent::ApplicationStateChange
        && static_cast<QApplicationStateChangeEvent *>(event)->applicationState() == Qt::ApplicationActive) {
        // What a click on the application's icon looks like to us.
        const auto windows = QGuiApplication::topLevelWindows();
        const bool visible = std::any_of(windows.cbegin(), windows.cend(), [](QWindow *w) { return w->isVisible(); });
        shouldHandleReopen(visible);
    }
    return false;
}
