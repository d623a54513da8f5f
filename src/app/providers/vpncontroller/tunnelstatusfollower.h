#pragma once

#include "models/vpnenums.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QPointer>

#include <optional>

namespace Corvane {

class ApiService;
class ConnectAttempt;
class ConnectionNotices;
class EngineSwitch;
class IVpnService;
class VpnNotifier;
class VpnOptionsControl;
class VpnRecovery;
class VpnState;
class VpnSystemCalls;
class VpnTargets;
struct VpnNotifierTiming;

// What follows each status the published state announces: the haptics and
// notices of a tunnel coming up or going down, arming on-demand once it is
// up, and handing a drop nobody asked for to the recovery.
class TunnelStatusFollower
{
public:
    struct Deps
    {
        // Asked whether it is gone.
        VpnNotifier &vpn;
        ConnectAttempt &attempt;
        VpnSystemCalls &system;
        VpnTargets &targets;
        VpnOptionsControl &options;
        EngineSwitch &engineSwitch;
        VpnRecovery &recovery;
        ConnectionNotices &notices;
        const VpnNotifierTiming &timing;
        // The arming that follows a tunnel coming up, while it runs.
        QFuture<void> &tunnelUp;
        QPointer<VpnState> state;
        ApiService *api = nullptr;
        QPointer<IVpnService> service;
    };

    explicit TunnelStatusFollower(const Deps &deps);

    // The published state announced `status`.
    QCoro::Task<> follow(VpnConnectionStatus status);
    // A drop to `disconnected` soon after this counts as asked for.
    void expectDrop();
    // Posts "connected" with the best name at hand.
    void showConnected();

private:
    QCoro::Task<> onTunnelUp();

    Deps m_deps;
    std::optional<QDateTime> m_quietUntil;
    // Since the last `disconnected`: the tunnel was up / was at least starting.
    bool m_tunnelWasUp = false;
    bool m_tunnelWasActive = false;
};

} // namespace Corvane
