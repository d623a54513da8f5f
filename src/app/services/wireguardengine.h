#pragma once

#include "models/wgtunnelconfig.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace Corvane {

// Tunnel statistics as the host reports them.
struct WgStats
{
    bool up = false;                        // starting, up or reasserting
    qint64 rx = 0;                          // bytes received
    qint64 tx = 0;                          // bytes sent
    std::optional<QDateTime> lastHandshake; // local time; none when the host knows none
    // The host held the answer until the first handshake (or for a while):
    // asking again at once is no busy poll.
    bool held = false;

    bool operator==(const WgStats &) const = default;
};

// The WireGuard engine: the packet tunnel run for this application.
// Failures of the host call reach the caller as its exception
// (PlatformException, MissingHandlerException) unless stated otherwise.
class WireGuardEngine
{
public:
    virtual ~WireGuardEngine() = default;

    struct Support
    {
        bool supported = false;
        // Why not ("no_engine", "engine", "error" or the host's own text);
        // none while supported.
        std::optional<QString> reason;
    };

    // Whether WireGuard can be used here, and why not. Asked once; later
    // calls answer from the first answer. Never throws.
    virtual QCoro::Task<Support> isSupported() = 0;
    // The device's public key (Base64). Throws VpnStateError("No WireGuard
    // key") for an empty answer.
    virtual QCoro::Task<QString> publicKey() = 0;
    // Installs and starts the tunnel; completes once the system accepted the
    // start. Throws WgPermissionDeniedException, WgApprovalNeededException or
    // WgAppLocationException for the matching refusals. No time limit here.
    virtual QCoro::Task<> connect(WgTunnelConfig config, QString name, QString serverId) = 0;
    // Stops the tunnel.
    virtual QCoro::Task<> disconnect() = 0;
    // Current statistics; none when the host gave no usable answer.
    virtual QCoro::Task<std::optional<WgStats>> stats() = 0;
    // As stats(), but a host that can tell when the first handshake comes
    // answers only then (or after a while), marking the answer held.
    virtual QCoro::Task<std::optional<WgStats>> statsAfterHandshake() { return stats(); }
    // Removes the stored tunnel configuration.
    virtual QCoro::Task<> forget() = 0;
};

} // namespace Corvane
