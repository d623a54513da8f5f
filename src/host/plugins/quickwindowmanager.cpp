#include "quickwindowmanager.h"

#include "windowfit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

using namespace Corvane;

QuickWindowManager::QuickWindowManager(QWindow *window, QObject *parent)
    : WindowManager(parent)
    , m_window(window)
    , m_placeSettle(new QTimer(this))
{
    m_window->installEventFilter(this);
    m_placeSettle->setSingleShot(true);
    m_placeSettle->setInterval(placeSettleTime);
    connect(m_placeSettle, &QTimer::timeout, this, &QuickWindowManager::reportPlace);
    for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(m_window, changed, m_placeSettle, qOverload<>(&QTimer::start));
}

void QuickWindowManager::applyOptions(const WindowOptions &options)
{
    if (!m_window)
        return;
    m_options = options;
    std::optional<QRect> place = options.remembered;
    if (!place && !options.centered)
        place = QRect(m_window->position(), options.size);
    // A place on a screen that is gone: centred on the primary one instead.
    QScreen *screen = place ? QGuiApplication::screenAt(place->center()) : nullptr;
    if (!screen) {
        screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        if (place && screen) {
            QRect centred(QPoint(), place->size());
            centred.moveCenter(screen->availableGeometry().center());
            place = centred;
        }
    }
    if (screen && screen != m_window->screen())
        m_window->setScreen(screen);
    fitTo(screen, place);
    setTitle(options.title);
}

void QuickWindowManager::fitTo(QScreen *screen, const std::optional<QRect> &place)
{
    if (!screen)
        return;
    const QMargins frame = m_window->frameMargins();
    const WindowFit fit =
        WindowFit::on(screen->availableGeometry(), frame, m_options.size, m_options.minimumSize, place);
    m_window->setMinimumSize(fit.minimumSize);
    m_window->setGeometry(fit.geometry);
    m_fitWithoutFrame = frame.isNull();
}

void QuickWindowManager::flushPlace()
{
    // A move just before the window goes is still worth keeping.
    if (m_placeSettle->isActive()) {
        m_placeSettle->stop();
        reportPlace();
    }
}

void QuickWindowManager::reportPlace()
{
    if (m_window && m_window->isVisible() && m_window->windowStates() == Qt::WindowNoState)
        Q_EMIT placeChanged(m_window->geometry());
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
    if (!m_window)
        return;
    flushPlace();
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
    if (!m_window)
        return;
    flushPlace();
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
    if (watched == m_window && event->type() == QEvent::Expose && m_fitWithoutFrame
        && !m_window->frameMargins().isNull()) {
        // Now the title bar's height is known: keep it on the screen too.
        fitTo(m_window->screen(), m_window->geometry());
    }
    return WindowManager::eventFilter(watched, event);
}
