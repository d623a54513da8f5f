#pragma once

#include "vpnconfiguration.h"
#include "vpnpreferences.h"

#include <QPointer>

#include <memory>

class VpnConnection;

// One VPN configuration as the application edits it: change the fields, then
// save it. Loading returns fresh managers; changes become visible to others
// only once saved.
class TunnelProviderManager : public std::enable_shared_from_this<TunnelProviderManager>
{
public:
    TunnelProviderManager(VpnPreferences *preferences, VpnConfiguration configuration);

    const VpnConfiguration &configuration() const { return m_configuration; }
    void setConfiguration(const VpnConfiguration &configuration) { m_configuration = configuration; }

    QUuid identifier() const { return m_configuration.identifier; }
    QString localizedDescription() const { return m_configuration.localizedDescription; }
    void setLocalizedDescription(const QString &description) { m_configuration.localizedDescription = description; }
    bool isEnabled() const { return m_configuration.enabled; }
    void setEnabled(bool enabled) { m_configuration.enabled = enabled; }
    bool isOnDemandEnabled() const { return m_configuration.onDemandEnabled; }
    void setOnDemandEnabled(bool enabled) { m_configuration.onDemandEnabled = enabled; }
    const OnDemandRules &onDemandRules() const { return m_configuration.onDemandRules; }
    void setOnDemandRules(const OnDemandRules &rules) { m_configuration.onDemandRules = rules; }
    const std::optional<TunnelProviderProtocol> &tunnelProtocol() const { return m_configuration.tunnelProtocol; }
    void setTunnelProtocol(const std::optional<TunnelProviderProtocol> &protocol)
    {
        m_configuration.tunnelProtocol = protocol;
        if (protocol)
            m_configuration.otherProtocol = {};
    }

    // Null once the preferences are gone.
    VpnConnection *connection() const;

    void saveToPreferences(VpnPreferences::Completion completion);
    void loadFromPreferences(VpnPreferences::Completion completion);
    void removeFromPreferences(VpnPreferences::Completion completion);

private:
    QPointer<VpnPreferences> m_preferences;
    VpnConfiguration m_configuration;
};
