#pragma once

#include "services/ivpnservice.h"
#include "services/vpnengine.h"
#include "services/wireguardengine.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class PreferencesStore;
class QNetworkAccessManager;
class QTimer;
class VpnSystemControl;

// How long the VPN service waits for what. Tests pass shorter values.
struct VpnServiceTiming
{
    using ms = std::chrono::milliseconds;

    ms readyWait{8000};          // public operations wait this long for initialize()
    ms handshakeWait{8000};      // polling for the first WireGuard handshake
    ms handshakePause{300};      // between two polls of that wait
    ms statsLimit{2000};         // one "stats" call during the wait
    ms connectLimit{45000};      // the engine's connect
    ms stopLimit{5000};          // the engine's disconnect after a failed attempt
    ms pollInterval{1000};       // stats poll while a WireGuard tunnel is up
    ms staleHandshake{180000};   // an older handshake means the tunnel is reconnecting
    ms disconnectSettle{500};    // pause before a disconnect reports `disconnected`
    ms openVpnDownWait{8000};    // waiting for OpenVPN to stop before WireGuard takes over
    ms openVpnDownPoll{250};
    ms openVpnDownSettle{300};
    ms idleGrace{20000};         // an `idle` report this soon after a connect is ignored
    ms ipLookupLimit{5000};      // one public-IP lookup
    ms vpnIpFirstDelay{4000};    // before looking up the address behind an OpenVPN tunnel
    ms vpnIpRetryPause{3000};
    int vpnIpTries = 10;
    // The clock; QDateTime::currentDateTime when unset.
    std::function<QDateTime()> now;
};

// The VPN service: starts and stops tunnels through the OpenVPN and WireGuard
// engines and keeps its status true to them by polling.
class OpenVpnService final : public IVpnService
{
    Q_OBJECT

public:
    static inline const QString connectedServerKey = QStringLiteral("vpn_connected_server");
    static inline const QString connectedSinceKey = QStringLiteral("vpn_connected_since");
    static inline const QString wgAddressKey = QStringLiteral("vpn_wg_address");
    static inline const QString realIpKey = QStringLiteral("vpn_real_ip");
    static inline const QString lastServerKey = QStringLiteral("vpn_last_server");
    static inline const QString unavailableIp = QStringLiteral("Unavailable");

    // `control` and `preferences` may be null. `ipEchoUrl` answers
    // "?format=json" with {"ip": …}. `vpnLabel` gives the brand's VPN label.
    OpenVpnService(std::unique_ptr<VpnEngine> openVpn, std::unique_ptr<WireGuardEngine> wireGuard,
                   std::shared_ptr<VpnSystemControl> control, PreferencesStore *preferences, QUrl ipEchoUrl,
                   std::function<QString()> vpnLabel, VpnServiceTiming timing = {}, QObject *parent = nullptr);
    ~OpenVpnService() override;

    VpnConnectionStatus status() const override { return m_status; }
    std::optional<VpnServer> currentServer() const override { return m_currentServer; }
    std::optional<QDateTime> connectedSince() const override { return m_connectedSince; }
    std::chrono::milliseconds connectionDuration() const override;
    std::optional<VpnTraffic> traffic() const override { return m_traffic; }
    VpnProtocol protocol() const override { return m_protocol; }
    QString vpnIp() const override;
    QString realIp() const override { return m_realIp; }
    bool wireGuardSupported() const override { return m_wireGuardSupported; }
    std::optional<QString> wireGuardUnsupportedReason() const override;
    std::optional<QString> lastWireGuardError() const override { return m_lastWireGuardError; }
    bool fallbackPending() const override { return m_fallbackPending; }
    bool isReady() const override { return m_ready.isFinished(); }

    QCoro::Task<> initialize() override;
    QCoro::Task<VpnConnectionStatus> refreshStatus() override;
    QCoro::Task<WgConnectOutcome> connectWireGuard(VpnServer server, WgTunnelConfig config,
                                                   bool replaceOpenVpn = false) override;
    QCoro::Task<> connect(VpnServer server, QString profile, QString username, QString password) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> abandonFallback() override;
    QCoro::Task<std::optional<QString>> wireGuardPublicKey() override;
    QCoro::Task<> forgetWireGuard() override;
    void dispose() override;

    // "error:" and the first 60 characters of the error's text, white space folded.
    static QString shortError(const QString &text);

private:
    QDateTime now() const;
    QCoro::Task<> waitUntilReady();
    void completeReady();

    void setStatus(VpnConnectionStatus status);
    void setCurrentServer(std::optional<VpnServer> server);
    void setConnectedSince(std::optional<QDateTime> since);
    void setTraffic(std::optional<VpnTraffic> traffic);
    void setProtocol(VpnProtocol protocol);
    void setVpnIpFound(const QString &ip);
    void setWgAddress(const QString &address);
    void setRealIp(const QString &ip);

    QCoro::Task<> loadPublicIp();
    QCoro::Task<std::optional<QString>> lookupPublicIp();
    QCoro::Task<> waitForOpenVpnDown();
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
    std::optional<VpnServer> storedServer(const QString &key) const;

    std::unique_ptr<VpnEngine> m_openVpn;
    std::unique_ptr<WireGuardEngine> m_wireGuard;
    std::shared_ptr<VpnSystemControl> m_control;
    PreferencesStore *m_preferences;
    QUrl m_ipEchoUrl;
    std::function<QString()> m_vpnLabel;
    VpnServiceTiming m_timing;
    QNetworkAccessManager *m_network;

    VpnConnectionStatus m_status = VpnConnectionStatus::disconnected;
    QPromise<void> m_readyPromise;
    QFuture<void> m_ready;
    std::optional<VpnServer> m_currentServer;
    std::optional<QDateTime> m_connectedSince;
    QString m_vpnIpFound;
    QString m_realIp;
    bool m_engineReady = false;
    bool m_disposed = false;
    std::optional<VpnTraffic> m_traffic;
    std::optional<QDateTime> m_connectStartedAt;
    VpnProtocol m_protocol = VpnProtocol::openVpn;
    bool m_wireGuardSupported = false;
    bool m_wireGuardConnecting = false;
    bool m_fallbackPending = false;
    std::optional<QString> m_lastWireGuardError;
    QString m_wgAddress;
    QTimer *m_wgTimer = nullptr;
    bool m_polling = false;
};
