#pragma once

#include "simulatedtunnelbehaviour.h"
#include "tunnelprovider.h"
#include "wireguardproviderconfiguration.h"

#include <QElapsedTimer>
#include <QTimer>

// A WireGuard tunnel provider that needs no privileges: the tunnel lives in
// this process only. It comes up, completes a handshake after a short delay,
// counts traffic that grows with time, answers "WG_STATS" with
// "rx,tx,handshakeSeconds" and writes the shared defaults a real provider
// writes. Its behaviour switches simulate the failures tests need.
class SimulatedTunnelProvider final : public TunnelProvider
{
    Q_OBJECT

public:
    // With startFails the tunnel never comes up again (a failed reconnect).
    SimulatedTunnelProvider(WireGuardProviderConfiguration configuration, SimulatedTunnelBehaviour behaviour,
                            QString sharedDefaultsDirectory, bool startFails, QObject *parent = nullptr);

    void startTunnel(const QVariantMap &options, StartCompletion completion) override;
    void stopTunnel(StopCompletion completion) override;
    void handleAppMessage(const QByteArray &message, VpnConnection::ResponseHandler handler) override;

Q_SIGNALS:
    // The running tunnel was lost (behaviour "drop").
    void dropped();

private:
    void completeHandshake();
    void dropTunnel();
    QByteArray statistics() const;
    void writeShared(const QString &key, const QVariant &value);
    void removeShared(const QString &key);
    int handshakeDelayMs() const;

    WireGuardProviderConfiguration m_configuration;
    SimulatedTunnelBehaviour m_behaviour;
    QString m_sharedDefaultsDirectory;
    bool m_startFails;
    bool m_running = false;
    bool m_stopped = false;      // a start still in progress must not come up
    bool m_handshakeDue = false; // its time came before the interface was up
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceHandshake;
    qint64 m_handshakeSeconds = 0; // since the Unix epoch; 0: none yet
    QTimer m_handshakeTimer;
    QTimer m_rekeyTimer;
    QTimer m_dropTimer;
    QTimer m_handshakeFailureTimer;
};
