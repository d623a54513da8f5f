#pragma once

#include "corvaneappexport.h"
#include "models/vpnenums.h"
#include "models/vpnserver.h"
#include "models/vpntraffic.h"
#include "models/wgtunnelconfig.h"
#include "services/vpnstatussource.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace Corvane {

// The VPN service: owns the connection as the user interface sees it (status,
// server, start time, traffic, engine, addresses) and carries out what the VPN
// controller decides. Lives on the UI thread.
//
// Note: connect() and disconnect() hide QObject's functions of the same name;
// use QObject::connect / QObject::disconnect for signals.
class CORVANE_APP_TESTS_EXPORT IVpnService
    : public QObject
    , public Corvane::VpnStatusSource
{
    Q_OBJECT
    Q_PROPERTY(Corvane::VpnEnums::VpnConnectionStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(Corvane::VpnEnums::VpnProtocol protocol READ protocol NOTIFY protocolChanged)
    Q_PROPERTY(QString vpnIp READ vpnIp NOTIFY addressesChanged)
    Q_PROPERTY(QString realIp READ realIp NOTIFY addressesChanged)

public:
    // How one WireGuard attempt ended, and why when it did not connect.
    struct WireGuardAttempt
    {
        // `failed`: the status stays `connecting` (unless the error is
        // "unsupported") for the controller to fall back or call
        // abandonFallback(). `cancelled`: ended by a newer operation, a
        // disconnect or a refusal (the error names the refusal).
        WgConnectOutcome outcome = WgConnectOutcome::failed;
        // Short reason: "unsupported", "permission_denied",
        // "approval_needed", "app_location", "handshake_timeout no-stats",
        // "handshake_timeout up:… tx:… rx:…", "storage:<folder>" (the host's
        // files could not be written) or "error:…"; none after a clean attempt.
        std::optional<QString> error;
    };
    static inline const QString storageFailurePrefix = QStringLiteral("storage:");

    // The device's WireGuard public key, or why there is none.
    struct WireGuardKey
    {
        std::optional<QString> key;
        // "storage:<folder>" when the key could not be kept; none otherwise
        // (also when WireGuard is unsupported or the host did not answer).
        std::optional<QString> error;
    };

    using QObject::QObject;
    ~IVpnService() override = default;

    // --- Observable state -------------------------------------------------

    // Current status (VpnStatusSource); every change is announced by statusChanged.
    VpnConnectionStatus status() const override = 0;
    // Server of the connection being made or held.
    virtual std::optional<VpnServer> currentServer() const = 0;
    // Start of the current connection (follows the system's own connect time).
    virtual std::optional<QDateTime> connectedSince() const = 0;
    // Now minus connectedSince; zero without a connection or when negative.
    virtual std::chrono::milliseconds connectionDuration() const = 0;
    // Current traffic counters; none while nothing is known.
    virtual std::optional<VpnTraffic> traffic() const = 0;
    // Engine of the current connection.
    virtual VpnProtocol protocol() const = 0;
    // The tunnel's address: the WireGuard interface address, else the public
    // address seen through an OpenVPN tunnel; empty when unknown.
    virtual QString vpnIp() const = 0;
    // The user's public address without the VPN, or "Unavailable"; empty
    // before the first lookup.
    virtual QString realIp() const = 0;
    // Result of the WireGuard engine's support check.
    virtual bool wireGuardSupported() const = 0;
    // None while supported; else the engine's reason, or "unknown".
    virtual std::optional<QString> wireGuardUnsupportedReason() const = 0;
    // initialize() has finished (successfully or not).
    virtual bool isReady() const = 0;

    // --- Operations -------------------------------------------------------

    // Prepares the engines and picks up a tunnel that is already running,
    // then looks up the public address in the background. Never throws.
    virtual QCoro::Task<> initialize() = 0;
    // Syncs with the engines and returns the status then (VpnStatusSource).
    QCoro::Task<VpnConnectionStatus> refreshStatus() override = 0;
    // One WireGuard attempt up to the first handshake. `replaceOpenVpn` takes
    // over from a connected OpenVPN tunnel. Never throws.
    virtual QCoro::Task<WireGuardAttempt> connectWireGuard(VpnServer server, WgTunnelConfig config,
                                                           bool replaceOpenVpn = false) = 0;
    // Starts an OpenVPN attempt; completes once it has started. Throws for
    // an empty profile ("OpenVPN configuration is required").
    virtual QCoro::Task<> connect(VpnServer server, QString profile, QString username, QString password) = 0;
    // Stops the tunnel; completes when the status is `disconnected`. Never throws.
    virtual QCoro::Task<> disconnect() = 0;
    // Ends a failed WireGuard attempt that is waiting for a fallback.
    virtual QCoro::Task<> abandonFallback() = 0;
    // The device's WireGuard public key; none when unsupported or unavailable.
    virtual QCoro::Task<WireGuardKey> wireGuardPublicKey() = 0;
    // Removes the WireGuard tunnel configuration. Never throws.
    virtual QCoro::Task<> forgetWireGuard() = 0;
    // Stops timers and closes the status stream; nothing is emitted afterwards.
    virtual void dispose() = 0;

Q_SIGNALS:
    // Every status set, also a repeated one (a re-emitted `connected` asks
    // dependents to refresh).
    void statusChanged(Corvane::VpnEnums::VpnConnectionStatus status);
    // currentServer changed.
    void currentServerChanged();
    // connectedSince changed.
    void connectedSinceChanged();
    // traffic changed.
    void trafficChanged();
    // vpnIp or realIp changed.
    void addressesChanged();
    // protocol changed.
    void protocolChanged();
};

} // namespace Corvane
