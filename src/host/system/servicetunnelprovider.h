#pragma once

#include "tunnelprovider.h"
#include "tunnelserviceclient.h"
#include "wireguardproviderconfiguration.h"

#include <QJsonObject>
#include <QList>
#include <QTimer>

#include <chrono>

// The real WireGuard tunnel provider on Linux: a client of the privileged
// tunnel service, which runs the tunnel. Each provider has its own
// connection to the service. The tunnel outlives the provider's process (a
// later host adopts it); it is reported lost when its device ends, or when
// the service goes and does not come back with it (a restarted service takes
// its tunnels over: meanwhile the tunnel is reasserting).
class ServiceTunnelProvider final : public TunnelProvider
{
    Q_OBJECT

public:
    // How long ProviderMessage::statsAfterHandshake is held at most.
    static constexpr std::chrono::milliseconds handshakeHold{1000};

    ServiceTunnelProvider(WireGuardProviderConfiguration configuration, QString socketPath,
                          QString sharedDefaultsDirectory, QObject *parent = nullptr);

    void startTunnel(const QVariantMap &options, StartCompletion completion) override;
    void stopTunnel(StopCompletion completion) override;
    void handleAppMessage(const QByteArray &message, VpnConnection::ResponseHandler handler) override;
    // Takes over a tunnel of this configuration that the service runs
    // already (started by a former run of the host), as if it had started it.
    void adopt(const QString &tunnelName, bool killSwitch);
    // Told the name of a tunnel that dropped while its kill switch holds.
    void setHeldHandler(std::function<void(const QString &)> handler) { m_onHeld = std::move(handler); }

    // The provider configuration as the service's "start" takes it.
    static QJsonObject requestConfiguration(const WireGuardProviderConfiguration &configuration);

private:
    void sendStart(StartCompletion completion);
    void onConnectionLost();
    // After the service went away: whether it is back with this tunnel.
    void tryReattach();
    void onEvent(const QJsonObject &event);
    void askStats(VpnConnection::ResponseHandler handler);
    void noteHandshake(const QByteArray &answer);
    // Answers every held call: with these statistics, or fresh ones when none.
    void answerHeld(const std::optional<QByteArray> &answer);
    void writeShared(const QString &key, const QVariant &value);

    WireGuardProviderConfiguration m_configuration;
    QString m_sharedDefaultsDirectory;
    QString m_tunnelName; // this provider's name for its tunnel at the service
    TunnelServiceClient m_client;
    enum class State { Idle, Starting, Running, Stopping, Stopped } m_state = State::Idle;
    bool m_handshakeSeen = false;
    QList<VpnConnection::ResponseHandler> m_held; // waiting for the first handshake
    QTimer m_holdLimit;
    std::function<void(const QString &)> m_onHeld;
    QTimer m_reattach;
    int m_reattachAttempts = 0;
};
