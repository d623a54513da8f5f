#include "vpnrecovery.h"

#include "providers/vpnstate.h"
#include "providers/vpncontroller/connectionnotices.h"
#include "providers/vpncontroller/controllerhelpers.h"
#include "providers/vpnnotifier.h"
#include "services/ivpnservice.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

using namespace VpnControllerHelpers;

namespace {

const QString kReconnectStopped = QStringLiteral("vpnReconnectStopped");

} // namespace

VpnRecovery::VpnRecovery(VpnNotifier &vpn, QObject *parent)
    : QObject(parent)
    , m_vpn(vpn)
{
}

void VpnRecovery::stop()
{
    delete m_reconnectWatchdog;
    m_reconnectWatchdog = nullptr;
}

std::optional<QString> VpnRecovery::networkErrorHint() const
{
    if (!m_connectingSince)
        return std::nullopt;
    if (m_connectingSince->msecsTo(m_vpn.now()) < m_vpn.m_timing.reconnectHintAfter.count())
        return std::nullopt;
    return m_vpn.translate(couldNotReconnectKey);
}

QCoro::Task<bool> VpnRecovery::recoverFromTunnelFailure()
{
    if (m_recovering || m_vpn.m_disposed)
        co_return false;
    QPointer<VpnNotifier> self(&m_vpn);
    m_recovering = true;

    const std::optional<VpnSystemState> state = co_await m_vpn.m_system.readState();
    if (!self)
        co_return false;
    if (m_vpn.m_disposed || !state || !state->failure) {
        m_recovering = false;
        co_return false;
    }

    qDebug().noquote() << "[VPN] the tunnel could not reconnect (" + *state->failure + "): on-demand is switched off";
    // Disarms on-demand and stops the tunnel, which lets traffic through
    // again if the kill switch was holding it back.
    co_await m_vpn.disconnect(false);
    if (!self)
        co_return false;
    m_vpn.reportAutoConnectFailure(VpnFailure::reconnectFailed(kReconnectStopped));
    m_recovering = false;
    co_return true;
}

void VpnRecovery::watchReconnect(VpnConnectionStatus status)
{
    if (status == VpnConnectionStatus::connecting) {
        if (!m_connectingSince)
            m_connectingSince = m_vpn.now();
        if (!m_reconnectWatchdog) {
            m_reconnectWatchdog = new QTimer(this);
            m_reconnectWatchdog->setSingleShot(true);
            QObject::connect(m_reconnectWatchdog, &QTimer::timeout, this, &VpnRecovery::onReconnectWatchdog);
            m_reconnectWatchdog->start(int(m_vpn.m_timing.reconnectWatchdog.count()));
        }
        return;
    }
    m_connectingSince.reset();
    if (m_reconnectWatchdog) {
        m_reconnectWatchdog->stop();
        m_reconnectWatchdog->deleteLater();
        m_reconnectWatchdog = nullptr;
    }
    const std::optional<VpnFailure> &failure = m_vpn.autoConnectFailure();
    if (failure && failure->sameReportAs(VpnFailure::reconnectFailed(couldNotReconnectKey)))
        m_vpn.reportAutoConnectFailure(std::nullopt);
}

void VpnRecovery::onReconnectWatchdog()
{
    if (m_vpn.m_disposed || m_vpn.vpn().status != VpnConnectionStatus::connecting)
        return;
    m_vpn.reportAutoConnectFailure(VpnFailure::reconnectFailed(couldNotReconnectKey));
}

QCoro::Task<> VpnRecovery::enforceAccountStatus(UserProfile profile)
{
    if (profile.status == AccountStatus::active) {
        m_accountAlertShown = false;
        co_return;
    }
    QPointer<VpnNotifier> self(&m_vpn);
    // An attempt on its way must not bring a tunnel up for this account.
    m_vpn.m_attempt.cancel();
    const QString key = notAllowedKey(profile.status);
    if (!m_accountAlertShown) {
        m_accountAlertShown = true;
        const QString title = profile.status == AccountStatus::expired ? QStringLiteral("accountExpiredTitle")
                                                                        : QStringLiteral("accountSuspendedTitle");
        m_vpn.m_notices->alert(m_vpn.translate(title), m_vpn.translate(key));
    }
    // The system must not bring the tunnel back.
    if (m_vpn.m_system.available()) {
        co_await m_vpn.m_system.blockReconnects();
        if (!self)
            co_return;
    }
    if (m_vpn.m_service && isUp(m_vpn.vpn().status))
        co_await m_vpn.disconnect(false);
}
