#pragma once

#include "providervpnconnection.h"
#include "tunnelproviderfactory.h"
#include "vpnpreferences.h"
#include "vpnpreferencesstore.h"

#include <QHash>

#include <chrono>
#include <functional>
#include <memory>

// The VPN preferences kept in one JSON file (see VpnPreferencesStore), with
// a connection per configuration that runs the configuration's tunnel
// provider. Completions are delivered on this object's thread, never inside
// the call that started them.
class JsonVpnPreferences final : public VpnPreferences
{
    Q_OBJECT

public:
    // Asked on the first save of a configuration, as the system asks the
    // user to allow a new VPN configuration. False refuses the save.
    using Approver = std::function<bool(const VpnConfiguration &)>;

    JsonVpnPreferences(std::unique_ptr<VpnPreferencesStore> store, TunnelProviderFactory &factory,
                       QObject *parent = nullptr);
    ~JsonVpnPreferences() override;

    void setApprover(Approver approver) { m_approver = std::move(approver); }
    // Completions arrive this much later, as from a busy preferences service.
    void setLatency(std::chrono::milliseconds latency) { m_latency = latency; }

    // The configurations as last read or written.
    const QList<VpnConfiguration> &savedConfigurations() const { return m_saved; }
    // Makes the connection of every saved configuration now, so that each
    // takes over its tunnel if a former run left it running; the factory then
    // ends the tunnels that none took.
    void adoptRunningTunnels();
    ProviderVpnConnection *providerConnection(const QUuid &identifier);

    std::shared_ptr<TunnelProviderManager> createManager() override;
    void loadAllFromPreferences(LoadAllCompletion completion) override;
    void saveToPreferences(const std::shared_ptr<TunnelProviderManager> &manager, Completion completion) override;
    void loadFromPreferences(const std::shared_ptr<TunnelProviderManager> &manager, Completion completion) override;
    void removeFromPreferences(const std::shared_ptr<TunnelProviderManager> &manager, Completion completion) override;
    VpnConnection *connection(const QUuid &identifier) override { return providerConnection(identifier); }
    void setPrivateKeySource(DeviceKeyReference::Source source) override;

Q_SIGNALS:
    // The saved configurations differ from what they were.
    void configurationsChanged();

private:
    void deliver(std::function<void()> completion);
    void remember(const QList<VpnConfiguration> &configurations);
    void stopOthers(const QUuid &starting);

    std::unique_ptr<VpnPreferencesStore> m_store;
    TunnelProviderFactory &m_factory;
    Approver m_approver;
    DeviceKeyReference::Source m_keySource;
    std::chrono::milliseconds m_latency{0};
    QList<VpnConfiguration> m_saved;
    QHash<QUuid, ProviderVpnConnection *> m_connections;
};
