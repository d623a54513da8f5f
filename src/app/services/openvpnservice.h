#pragma once

#include "corvaneappexport.h"
#include "services/connectionrecord.h"
#include "services/readygate.h"
#include "services/vpnconnectionfields.h"
#include "services/vpnengine.h"
#include "services/wireguardengine.h"

#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace Corvane {

class PreferencesStore;
class PublicAddressLookup;
class VpnSystemControl;

// How long the VPN service waits for what. Tests pass shorter values.
struct VpnServiceTiming
{
    using ms = std::chrono::milliseconds;

    ms readyWait{8000};        // public operations wait this long for initialize()
    ms handshakeWait{8000};    // polling for the first WireGuard handshake
    ms handshakePause{300};    // between two polls of that wait
    ms statsLimit{2000};       // one "stats" call during the wait
    ms connectLimit{45000};    // the engine's connect
    ms stopLimit{5000};        // the engine's disconnect after a failed attempt
    ms pollInterval{1000};     // stats poll while a WireGuard tunnel is up
    ms staleHandshake{180000}; // an older handshake means the tunnel is reconnecting
    ms disconnectSettle{500};  // pause before a disconnect reports `disconnected`
    ms openVpnDownWait{8000};  // waiting for OpenVPN to stop before WireGuard takes over
    ms openVpnDownPoll{250};
    ms openVpnDownSettle{300};
    ms idleGrace{20000};      // an `idle` report this soon after a connect is ignored
    ms ipLookupLimit{5000};   // one public-IP lookup
    ms vpnIpFirstDelay{4000}; // before looking up the address behind an OpenVPN tunnel
    ms vpnIpRetryPause{3000};
    int vpnIpTries = 10;
    // The clock; QDateTime::currentDateTime when unset.
    std::function<QDateTime()> now;
};

// The VPN service: starts and stops tunnels through the OpenVPN and WireGuard
// engines and keeps its status true to them by polling. The OpenVPN engine's
// side (its start, stages and traffic) is defined in openvpnservicestages.cpp.
class CORVANE_APP_TESTS_EXPORT OpenVpnService final : public Corvane::VpnConnectionFields
{
    Q_OBJECT

public:
    // `control` and `preferences` may be null. `ipEchoUrl` answers
    // "?format=json" with {"ip": …}. `vpnLabel` gives the brand's VPN label.
    OpenVpnService(std::unique_ptr<VpnEngine> openVpn, std::unique_ptr<WireGuardEngine> wireGuard,
                   std::shared_ptr<VpnSystemControl> control, PreferencesStore *preferences, QUrl ipEchoUrl,
                   std::function<QString()> vpnLabel, VpnServiceTiming timing = {}, QObject *parent = nullptr);
    ~OpenVpnService() override;

    bool wireGuardSupported() const override { return m_wireGuardSupported; }
    std::optional<QString> wireGuardUnsupportedReason() const override;
    // A failed WireGuard attempt holds the status at `connecting` until the
    // controller falls back or abandons it.
    bool fallbackPending() const { return m_fallbackPending; }
    bool isReady() const override { return m_ready.isOpen(); }

    QCoro::Task<> initialize() override;
    QCoro::Task<VpnConnectionStatus> refreshStatus() override;
    QCoro::Task<WireGuardAttempt> connectWireGuard(VpnServer server, WgTunnelConfig config,
                                                   bool replaceOpenVpn = false) override;
    QCoro::Task<> connect(VpnServer server, QString profile, QString username, QString password) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> abandonFallback() override;
    QCoro::Task<WireGuardKey> wireGuardPublicKey() override;
    QCoro::Task<> forgetWireGuard() override;
    void dispose() override;

private:
    QCoro::Task<> waitUntilReady();

    QCoro::Task<> loadPublicIp();
    QCoro::Task<> startOpenVpn(QCoro::Task<> starting);
    void markDisconnected();

    QCoro::Task<> syncFromEngine();
    QCoro::Task<bool> syncWireGuard();
    QCoro::Task<> applyWgStats(WgStats stats);
    QCoro::Task<> pollWireGuard();
    QCoro::Task<> apply(EngineStage stage);
    QCoro::Task<> restoreOrRecordConnection();
    QCoro::Task<> refreshConnectedSince();
    QCoro::Task<> updateVpnPublicIp();

    void onStage(EngineStage stage);
    QCoro::Task<> openVpnTookOver(EngineStage stage);
    void onTraffic(std::optional<QString> received, std::optional<QString> sent);

    void startWgTimer();
    void stopWgTimer();

    std::unique_ptr<VpnEngine> m_openVpn;
    std::unique_ptr<WireGuardEngine> m_wireGuard;
    std::shared_ptr<VpnSystemControl> m_control;
    ConnectionRecord m_record;
    std::function<QString()> m_vpnLabel;
    VpnServiceTiming m_timing;
    std::unique_ptr<PublicAddressLookup> m_addressLookup;

    ReadyGate m_ready;
    bool m_engineReady = false;
    bool m_disposed = false;
    std::optional<QDateTime> m_connectStartedAt;
    bool m_wireGuardSupported = false;
    std::optional<QString> m_wireGuardUnsupportedReason;
    bool m_wireGuardConnecting = false;
    bool m_fallbackPending = false;
    QTimer *m_wgTimer = nullptr;
    bool m_polling = false;
};

} // namespace Corvane
