/*
 * Reacts to the tunnel statuses that VpnState publishes and passes them on to notices, haptics,
 * system arming and recovery. follow() compares the new status with the previous one, and two
 * flags remember whether the tunnel was up or on its way since the last `disconnected`. The flags
 * are needed because a drop can pass through `connecting` or `disconnecting`, which hides what
 * came before. expectDrop() has to be called ahead of a wanted disconnect, or the drop is treated
 * as a loss.
 */
#include "tunnelstatusfollower.h"

#include "providers/vpncontroller/connectattempt.h"
#include "providers/vpncontroller/connectionnotices.h"
#include "providers/vpncontroller/controllerhelpers.h"
#include "providers/vpncontroller/engineswitch.h"
#include "providers/vpncontroller/vpnnotifiertiming.h"
#include "providers/vpncontroller/vpnoptionscontrol.h"
#include "providers/vpncontroller/vpnrecovery.h"
#include "providers/vpncontroller/vpnsystemcalls.h"
#include "providers/vpncontroller/vpntargets.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnstate.h"
#include "services/apiservice.h"
#include "services/ivpnservice.h"

#include <QPromise>

#include <memory>

namespace Corvane {

using namespace VpnControllerHelpers;

namespace {

const QString kVpnFallbackName = QStringLiteral("VPN");

} // namespace

TunnelStatusFollower::TunnelStatusFollower(const Deps &deps)
    : m_deps(deps)
{
    // Since the last `disconnected`, as the published state has it now.
    const VpnConnectionStatus current = snapshotOf(m_deps.state).status;
    // A tunnel already running at construction counts, so its later drop is still reported.
    m_tunnelWasUp = current == VpnConnectionStatus::connected;
    m_tunnelWasActive = m_tunnelWasUp || current == VpnConnectionStatus::connecting;
}

void TunnelStatusFollower::expectDrop()
{
    // With a window of 8000 ms, a call at 10:00:00 makes a drop at 10:00:07 count as asked for,
    // but not one at 10:00:08, since the comparison is strict.
    m_quietUntil = m_deps.timing.currentTime().addMSecs(m_deps.timing.requestedDropWindow.count());
}

QCoro::Task<> TunnelStatusFollower::follow(VpnConnectionStatus status)
{
    if (m_deps.vpn.isDisposed())
        co_return;
    QPointer<VpnNotifier> self(&m_deps.vpn);
    // Called only as the published state announces `status`.
    const VpnConnectionStatus previous = m_deps.state->previousStatus();
    m_deps.recovery.watchReconnect(status);
    if (status == VpnConnectionStatus::connected)
        m_tunnelWasUp = true;
    if (status == VpnConnectionStatus::connected || status == VpnConnectionStatus::connecting)
        m_tunnelWasActive = true;

    switch (status) {
    case VpnConnectionStatus::connected: {
        // Connections opened before the tunnel came up are reset; a repeated `connected` leaves
        // them alone.
        if (previous != VpnConnectionStatus::connected && m_deps.api)
            m_deps.api->resetConnections();
        m_deps.attempt.setKind(ConnectAttempt::Kind::requested);
        m_deps.options.reportAutoConnectFailure(std::nullopt);
        // A repeated `connected` skips the haptic and the arming and just posts the notice again.
        if (previous != VpnConnectionStatus::connected) {
            // Silent for an engine switch, and for a tunnel that appears without an attempt
            // waiting or a `connecting` before it. Both marks are read here, so they may be
            // cleared only afterwards.
            if (!m_deps.engineSwitch.isSwitching()
                && (m_deps.attempt.awaitsTunnel() || previous == VpnConnectionStatus::connecting))
                m_deps.notices.haptic(Haptics::AppHaptic::connected);
            m_deps.engineSwitch.switchDone();
            m_deps.attempt.tunnelSettled();

            auto done = std::make_shared<QPromise<void>>();
            done->start();
            // Published before onTunnelUp() is called, because a QCoro task starts running at once
            // and others may want to wait for it.
            m_deps.tunnelUp = done->future();
            QCoro::Task<> tunnelUp = onTunnelUp();
            co_await tunnelUp;
            // Finished before the check below, so that waiters are released even when the
            // controller is gone.
            done->finish();
            if (!self || m_deps.vpn.isDisposed())
                co_return;
            // The tunnel may have dropped while the system was being armed.
            if (snapshotOf(m_deps.state).status != VpnConnectionStatus::connected)
                co_return;
        }
        showConnected();
        break;
    }
    case VpnConnectionStatus::disconnected: {
        if (previous != VpnConnectionStatus::disconnected && m_deps.api)
            m_deps.api->resetConnections();
        // Done ahead of the checks below, so the notice stops being reposted after a wanted
        // disconnect too.
        m_deps.notices.stopRefreshing();
        m_deps.notices.setServerName(std::nullopt);
        const bool dropped = previous == VpnConnectionStatus::connected || previous == VpnConnectionStatus::connecting
            || previous == VpnConnectionStatus::disconnecting;
        // Only a tunnel that was up (or at least on its way) is worth a word:
        // a disconnect with nothing running, or a refused start, stays quiet.
        const bool wasUp = m_tunnelWasUp;
        // Both flags are copied and reset before the branches, so that the next tunnel starts
        // afresh whichever way this one ends.
        const bool wasActive = m_tunnelWasActive;
        m_tunnelWasUp = false;
        m_tunnelWasActive = false;

        if (m_quietUntil && m_deps.timing.currentTime() < *m_quietUntil) {
            // The drop was asked for.
            m_deps.attempt.tunnelSettled();
            if (dropped && wasActive)
                m_deps.notices.disconnected();
            // Leaves before recovery is told, so a wanted disconnect does not count as a drop
            // there.
            break;
        }

        // For `connected`, `connecting`, `disconnected`, wasUp is true and the drop is announced
        // below. For `connecting`, `disconnected` alone it is false, and this is a failed start.
        if (previous == VpnConnectionStatus::connecting && !wasUp) {
            // A start that failed: the connect itself reports it.
            if (m_deps.attempt.isAutomatic() && !m_deps.attempt.inService()) {
                // Ends the auto-connect mark, so the same failure is not reported twice.
                m_deps.attempt.setKind(ConnectAttempt::Kind::requested);
                m_deps.options.reportAutoConnectFailure(VpnFailure::plain(VpnNotifier::tunnelDidNotStartMessage));
            }
        } else if (dropped && wasUp) {
            m_deps.notices.haptic(Haptics::AppHaptic::disconnected);
        }
        if (dropped) {
            if (wasUp)
                m_deps.notices.dropped();
            // Recovery also hears of a start that failed, though the user gets no drop notice for
            // it.
            m_deps.recovery.tunnelDropped();
        }
        break;
    }
    case VpnConnectionStatus::connecting:
    case VpnConnectionStatus::disconnecting:
        break;
    }
}

QCoro::Task<> TunnelStatusFollower::onTunnelUp()
{
    QPointer<VpnNotifier> self(&m_deps.vpn);
    // The system calls learn of the tunnel first; arming follows only if the controller is still
    // there after that wait.
    co_await m_deps.system.tunnelCameUp();
    if (!self)
        co_return;
    co_await m_deps.options.armIfWanted();
}

void TunnelStatusFollower::showConnected()
{
    if (!m_deps.service)
        return;
    // The first name that is not empty wins: the published server, then the notice's stored name,
    // then the last server. If the published server has an empty name and the notice holds "Oslo",
    // "Oslo" is shown.
    QString name;
    const std::optional<QString> &noticeName = m_deps.notices.serverName();
    if (const std::optional<VpnServer> current = snapshotOf(m_deps.state).server; current && !current->name.isEmpty())
        name = current->name;
    else if (noticeName && !noticeName->isEmpty())
        name = *noticeName;
    else if (const std::optional<VpnServer> last = m_deps.targets.lastServer(); last && !last->name.isEmpty())
        name = last->name;
    else
        name = kVpnFallbackName;
    m_deps.notices.connected(name);
}

} // namespace Corvane
