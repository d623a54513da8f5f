#pragma once

#include "models/vpnserver.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class VpnNotifier;
struct VpnControllerContext;

// Moving a running tunnel between the two engines: up to WireGuard while an
// OpenVPN tunnel is up, and back to OpenVPN when WireGuard fails there. With
// only the WireGuard engine in this build it never starts a switch; it stays
// behind this seam so the connect path does not carry it. Remembers the
// networks where WireGuard failed, so it is not tried there again soon.
class EngineSwitch
{
public:
    EngineSwitch(VpnControllerContext &context, VpnNotifier &vpn)
        : m_ctx(context)
        , m_vpn(vpn)
    {
    }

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

    VpnControllerContext &m_ctx;
    // For its public operations only.
    VpnNotifier &m_vpn;
    bool m_upgradeDone = false;
    bool m_switching = false;
    std::optional<QString> m_failedIp;
    std::optional<QString> m_skipOverride;
};
