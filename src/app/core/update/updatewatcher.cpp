#include "updatewatcher.h"

#include "core/update/updateprompt.h"
#include "core/update/updateservice.h"

#include <QCoroTimer>
#include <QDebug>
#include <QGuiApplication>

namespace Corvane {

UpdateWatcher::UpdateWatcher(UpdateService *service, UpdatePrompt *prompt, ScreenShown screenShown, QObject *parent)
    : UpdateWatcher(service, prompt, std::move(screenShown), Timing(), parent)
{}

UpdateWatcher::UpdateWatcher(UpdateService *service, UpdatePrompt *prompt, ScreenShown screenShown, Timing timing,
                             QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_prompt(prompt)
    , m_screenShown(std::move(screenShown))
    , m_timing(timing)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && m_started)
                resume();
        });
    }
}

void UpdateWatcher::start()
{
    if (!m_started)
        checkRoutine();
}

void UpdateWatcher::resume()
{
    checkRoutine();
}

QCoro::Task<> UpdateWatcher::checkRoutine()
{
    if (m_busy || !m_service || !m_prompt || m_prompt->isShowing())
        co_return;
    QPointer<UpdateWatcher> self(this);
    m_busy = true;
    const bool force = !m_started;
    m_started = true;
    try {
        const UpdateCheckResult result = co_await m_service->check(force);
        if (self && result.status == UpdateCheckStatus::available && result.info) {
            const bool screen = co_await waitForScreen();
            if (self && m_service && m_prompt) {
                if (!screen)
                    m_service->markUpdateStarted(); // offered at the next check
                else if (!m_prompt->isShowing())
                    co_await m_prompt->show(result.installed.value_or(AppVersion()), *result.info);
            }
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << "[Update] check routine failed:" << error.what();
    }
    if (!self)
        co_return;
    m_busy = false;
    Q_EMIT checkFinished();
}

QCoro::Task<bool> UpdateWatcher::waitForScreen()
{
    QPointer<UpdateWatcher> self(this);
    const auto ready = [self] { return self && self->m_screenShown && self->m_screenShown(); };
    for (int attempt = 0; attempt < m_timing.screenAttempts; ++attempt) {
        if (!self)
            co_return false;
        if (ready())
            co_return true;
        co_await QCoro::sleepFor(m_timing.screenInterval);
    }
    co_return ready();
}

} // namespace Corvane
