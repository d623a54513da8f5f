#include "settingsscreenstate.h"

#include "core/router/router.h"
#include "core/update/updateprompt.h"
#include "providers/authnotifier.h"
#include "core/update/updateservice.h"
#include "providers/settingsnotifier.h"
#include "services/biometricservice.h"
#include "services/haptics.h"

namespace Corvane {

SettingsScreenState::SettingsScreenState(QObject *parent)
    : QObject(parent)
{}

void SettingsScreenState::loadBiometricState()
{
    runLoadBiometricState();
}

QCoro::Task<> SettingsScreenState::runLoadBiometricState()
{
    QPointer<SettingsScreenState> self(this);
    if (!m_biometrics)
        co_return;
    const bool available = co_await m_biometrics->isAvailable();
    if (!self || !m_biometrics)
        co_return;
    m_biometricsAvailable = available;
    m_biometricLockOn = m_biometrics->isEnabled();
    Q_EMIT biometricsChanged();
}

void SettingsScreenState::setBiometricLock(bool on)
{
    runSetBiometricLock(on);
}

QCoro::Task<> SettingsScreenState::runSetBiometricLock(bool on)
{
    QPointer<SettingsScreenState> self(this);
    if (!m_biometrics || !m_biometricsAvailable) {
        Q_EMIT biometricsChanged(); // the switch shows the kept value again
        co_return;
    }
    if (on) {
        const bool authenticated = co_await m_biometrics->authenticate(m_reason);
        if (!self)
            co_return;
        if (!authenticated || !m_biometrics) {
            Q_EMIT biometricsChanged();
            co_return;
        }
    }
    m_biometrics->setEnabled(on);
    m_biometricLockOn = on;
    Q_EMIT biometricsChanged();
}

void SettingsScreenState::toggleNotifications()
{
    if (m_haptics)
        m_haptics->fire(Haptics::AppHaptic::selection);
    if (m_settings)
        m_settings->toggleNotifications();
}

void SettingsScreenState::checkForUpdates()
{
    runCheckForUpdates();
}

QCoro::Task<> SettingsScreenState::runCheckForUpdates()
{
    if (m_checking || !m_updates)
        co_return;
    QPointer<SettingsScreenState> self(this);
    m_checking = true;
    Q_EMIT checkingForUpdatesChanged();
    const UpdateCheckResult result = co_await m_updates->check(true);
    // A result that arrives after the screen was left is dropped.
    if (!self)
        co_return;
    m_checking = false;
    Q_EMIT checkingForUpdatesChanged();
    if (result.status == UpdateCheckStatus::available && result.info) {
        if (m_prompt)
            co_await m_prompt->show(result.installed.value_or(AppVersion()), *result.info);
        co_return;
    }
    Q_EMIT updateCheckResult(result.status == UpdateCheckStatus::upToDate ? QStringLiteral("upToDate")
                                                                          : QStringLiteral("updateCheckFailed"));
}

void SettingsScreenState::logout()
{
    runLogout();
}

QCoro::Task<> SettingsScreenState::runLogout()
{
    QPointer<SettingsScreenState> self(this);
    if (!m_auth)
        co_return;
    co_await m_auth->signOut();
    if (self && m_router)
        m_router->go(QStringLiteral("/login"));
}

} // namespace Corvane
