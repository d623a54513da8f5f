#include "tunnelprovidermanager.h"

#include "vpnconnection.h"

#include <QCoreApplication>

namespace {

const SystemError preferencesGone =
    SystemError::vpn(SystemError::ConfigurationUnknown, QStringLiteral("The VPN preferences are not available."));

// Completions never run inside the call that started them.
void failLater(VpnPreferences::Completion completion)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [completion = std::move(completion)] { completion(preferencesGone); },
        Qt::QueuedConnection);
}

} // namespace

TunnelProviderManager::TunnelProviderManager(VpnPreferences *preferences, VpnConfiguration configuration)
    : m_preferences(preferences)
    , m_configuration(std::move(configuration))
{}

VpnConnection *TunnelProviderManager::connection() const
{
    return m_preferences ? m_preferences->connection(m_configuration.identifier) : nullptr;
}

void TunnelProviderManager::saveToPreferences(VpnPreferences::Completion completion)
{
    if (!m_preferences)
        return failLater(std::move(completion));
    m_preferences->saveToPreferences(shared_from_this(), std::move(completion));
}

void TunnelProviderManager::loadFromPreferences(VpnPreferences::Completion completion)
{
    if (!m_preferences)
        return failLater(std::move(completion));
    m_preferences->loadFromPreferences(shared_from_this(), std::move(completion));
}

void TunnelProviderManager::removeFromPreferences(VpnPreferences::Completion completion)
{
    if (!m_preferences)
        return failLater(std::move(completion));
    m_preferences->removeFromPreferences(shared_from_this(), std::move(completion));
}
