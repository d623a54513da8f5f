#pragma once

#include "models/vpnenums.h"
#include "providers/vpncontroller/vpntargetchoice.h"
#include "providers/vpnoptions.h"
#include "services/vpnfailure.h"

#include <QCoroTask>
#include <QDateTime>

#include <optional>

class VpnNotifier;
struct VpnControllerContext;

// The user's connection options kept in step with the system: auto-connect
// (connect by itself, arm on-demand while up, the pause after the user's
// Disconnect), the kill switch, and the failure report of automatic work.
class VpnOptionsControl
{
public:
    VpnOptionsControl(VpnControllerContext &context, VpnNotifier &vpn)
        : m_ctx(context)
        , m_vpn(vpn)
    {
    }

    QCoro::Task<VpnOptions> readOptions();
    QCoro::Task<AutoConnectOutcome> setAutoConnect(bool enabled);
    QCoro::Task<> setKillSwitch(bool enabled);
    // Arms on-demand while the tunnel is up, when the user wants auto-connect.
    QCoro::Task<> armIfWanted();
    QCoro::Task<> autoConnectIfWanted(bool firstSync);

    void setPaused(bool paused);
    bool isAutoConnecting() const { return m_autoConnecting; }
    void setAutoConnecting(bool autoConnecting) { m_autoConnecting = autoConnecting; }

    // The failure the shared VPN state holds (kept there only).
    const std::optional<VpnFailure> &failure() const;
    void reportAutoConnectFailure(std::optional<VpnFailure> failure);

private:
    bool autoConnectEnabled() const;
    bool autoConnectPaused() const;
    QCoro::Task<> autoConnect(AutomaticTarget target);

    VpnControllerContext &m_ctx;
    // For its public operations only.
    VpnNotifier &m_vpn;
    std::optional<QDateTime> m_lastAutoConnectAt;
    bool m_autoConnecting = false;
};
