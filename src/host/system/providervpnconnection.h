#pragma once

#include "devicekeyreference.h"
#include "tunnelprovider.h"
#include "tunnelproviderfactory.h"
#include "vpnconfiguration.h"
#include "vpnconnection.h"

#include <QTimer>

#include <memory>

// The connection of one configuration, driving the tunnel provider that its
// protocol names: start, stop, provider messages, and the statuses in
// between. The preferences tell it the saved configuration; without one the
// status is invalid.
class ProviderVpnConnection final : public VpnConnection
{
    Q_OBJECT

public:
    ProviderVpnConnection(const QUuid &identifier, TunnelProviderFactory &factory, QObject *parent = nullptr);
    ~ProviderVpnConnection() override;

    const QUuid &identifier() const { return m_identifier; }
    const std::optional<VpnConfiguration> &configuration() const { return m_configuration; }
    // The saved configuration, or none when it was removed or never saved.
    void setConfiguration(const std::optional<VpnConfiguration> &configuration);
    // Where the key comes from for a configuration that names the device key.
    void setKeySource(DeviceKeyReference::Source source) { m_keySource = std::move(source); }
    // The last disconnection was asked for (stop, removal), not a loss.
    bool lastStopWasRequested() const { return m_stopRequested; }

    Status status() const override { return m_status; }
    std::optional<QDateTime> connectedDate() const override { return m_connectedDate; }
    std::optional<SystemError> lastDisconnectError() const override { return m_lastError; }
    std::optional<SystemError> startVpnTunnel(const QVariantMap &options) override;
    void stopVpnTunnel() override;
    bool offersProviderMessages() const override;
    std::optional<SystemError> sendProviderMessage(const QByteArray &message, ResponseHandler handler) override;

Q_SIGNALS:
    // A tunnel is about to start; only one tunnel runs at a time.
    void aboutToStart(const QUuid &identifier);

private:
    // Connecting, for a new attempt.
    void beginStart();
    void run(std::unique_ptr<TunnelProvider> provider, const QVariantMap &options);
    void attach(std::unique_ptr<TunnelProvider> provider);
    // Takes over the tunnel of this configuration that already runs.
    bool adoptRunningTunnel();
    void onStarted(const std::optional<SystemError> &error);
    void onCancelled(const SystemError &error);
    void finishStop();
    void discardProvider();
    void setStatus(Status status);
    // Connecting, connected or reasserting.
    bool isActive() const;
    QString name() const;

    QUuid m_identifier;
    TunnelProviderFactory &m_factory;
    DeviceKeyReference::Source m_keySource;
    std::optional<VpnConfiguration> m_configuration;
    Status m_status = Status::Invalid;
    std::optional<QDateTime> m_connectedDate;
    std::optional<SystemError> m_lastError;
    std::unique_ptr<TunnelProvider> m_provider;
    bool m_stopRequested = false;
    // Tells completions of an earlier start or stop from the current one.
    quint64 m_generation = 0;
    QTimer m_stopLimit;
};
