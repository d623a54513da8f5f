#include "biometricservice.h"

#include "core/platform/localauthenticator.h"
#include "core/platform/preferencesstore.h"
#include "core/platform/preferencekeys.h"

#include <QDebug>

namespace Corvane {

BiometricService::BiometricService(LocalAuthenticator *authenticator, PreferencesStore *preferences, QObject *parent)
    : QObject(parent)
    , m_authenticator(authenticator)
    , m_preferences(preferences)
{}

QCoro::Task<bool> BiometricService::isAvailable() const
{
    if (!m_authenticator) {
        qDebug() << "[Biometric] isAvailable error: no local authentication service";
        co_return false;
    }
    try {
        const bool canCheck = co_await m_authenticator->canCheckBiometrics();
        const bool supported = co_await m_authenticator->isDeviceSupported();
        qDebug().noquote() << QStringLiteral("[Biometric] canCheck=%1 isSupported=%2")
                                  .arg(canCheck ? QStringLiteral("true") : QStringLiteral("false"),
                                       supported ? QStringLiteral("true") : QStringLiteral("false"));
        co_return canCheck || supported;
    } catch (const std::exception &error) {
        qDebug().noquote() << "[Biometric] isAvailable error:" << error.what();
        co_return false;
    }
}

bool BiometricService::isEnabled() const
{
    return m_preferences->getBool(PreferenceKeys::biometricLockEnabled).value_or(false);
}

void BiometricService::setEnabled(bool enabled)
{
    m_preferences->setBool(PreferenceKeys::biometricLockEnabled, enabled);
}

QCoro::Task<bool> BiometricService::authenticate(QString reason) const
{
    if (!m_authenticator) {
        qDebug() << "[Biometric] authenticate error: no local authentication service";
        co_return false;
    }
    try {
        co_return co_await m_authenticator->authenticate(reason);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[Biometric] authenticate error:" << error.what();
        co_return false;
    }
}

} // namespace Corvane
