#pragma once

#include "models/vpnserver.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace Corvane {

class ApiService;
class ConnectionNotices;
class IVpnService;
class PreferencesStore;
class VpnNotifier;
class VpnOptionsControl;
class VpnSessions;
class VpnState;
class VpnSystemCalls;
class VpnTargets;
struct VpnNotifierTiming;

// Moving a running tunnel between the two engines: up to WireGuard while an
// OpenVPN tunnel is up, and back to OpenVPN when WireGuard fails there. With
// only the WireGuard engine in this build it never starts a switch; it stays
// behind this seam so the connect path does not carry it. Remembers the
// networks where WireGuard failed, so it is not tried there again soon.
class EngineSwitch
{
public:
    // What it works with; `preferences` may be null.
    struct Deps
    {
        // Asked whether it is busy or gone.
        VpnNotifier &vpn;
        VpnSystemCalls &system;
        VpnTargets &targets;
        VpnSessions &sessions;
        VpnOptionsControl &options;
        ConnectionNotices &notices;
        const VpnNotifierTiming &timing;
        // Application version and build number joined by "+"; none when unknown.
        const std::optional<QString> &clientVersion;
        // Marks the controller busy (true) or idle (false).
        std::function<void(bool)> setBusy;
        QPointer<VpnState> state;
        ApiService *api = nullptr;
        QPointer<IVpnService> service;
        PreferencesStore *preferences = nullptr;
    };

    explicit EngineSwitch(Deps deps);

    QCoro::Task<> upgradeToWireGuard();
    // True while a switch brings the new engine's tunnel up.
    bool isSwitching() const { return m_switching; }
    void switchDone() { m_switching = false; }
    // A reason the next fallback reports instead of its own (once).
    void noteSkipReason(const QString &reason) { m_skipOverride = reason; }
    void forgetWireGuardFailed();

private:
    bool upgradeAllowed() const;
    QCoro::Task<> backToOpenVpn(VpnServer server, QString skip);
    void rememberWireGuardFailed(const QString &ip);
    bool wireGuardFailedHere(const QString &ip) const;

    Deps m_deps;
    bool m_upgradeDone = false;
    bool m_switching = false;
    std::optional<QString> m_failedIp;
    std::optional<QString> m_skipOverride;
};

} // namespace Corvane
