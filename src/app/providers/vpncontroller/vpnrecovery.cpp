#include "vpnrecovery.h"

#include "providers/vpnstate.h"
#include "providers/vpncontroller/connectionnotices.h"
#include "providers/vpncontroller/controllercontext.h"
#include "providers/vpncontroller/vpnoptionscontrol.h"
#include "providers/vpncontroller/controllerhelpers.h"
#include "providers/vpnnotifier.h"
#include "services/apiservice.h"
#include "services/ivpnservice.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

using namespace VpnControllerHelpers;

namespace {

const QString kReconnectStopped = QStringLiteral("vpnReconnectStopped");

} // namespace

VpnRecovery::VpnRecovery(VpnControllerContext &context, VpnNotifier &vpn, QObject *parent)
    : QObject(parent)
    , m_ctx(context)
    , m_vpn(vpn)
{
}

void VpnRecovery::stop()
{
    delete m_reconnectWatchdog;
    m_reconnectWatchdog = nullptr;
    delete m_hintDue;
    m_hintDue = nullptr;
    stopFollowingSystem();
}

void VpnRecovery::setNetworkErrorHint(std::optional<QString> hint)
{
    m_networkErrorHint = hint;
    if (m_ctx.api)
        m_ctx.api->setNetworkErrorHint(std::move(hint));
}

QCoro::Task<bool> VpnRecovery::recoverFromTunnelFailure()
{
    if (m_recovering || m_ctx.disposed)
        co_return false;
    QPointer<VpnNotifier> self(&m_vpn);
    m_recovering = true;

    const std::optional<VpnSystemState> state = co_await m_ctx.system.readState();
    if (!self)
        co_return false;
    if (m_ctx.disposed || !state || !state->failure) {
        m_recovering = false;
        co_return false;
    }

    qDebug().noquote() << "[VPN] the tunnel could not reconnect (" + *state->failure + "): on-demand is switched off";
    // Disarms on-demand and stops the tunnel, which lets traffic through
    // again if the kill switch was holding it back.
    co_await m_vpn.disconnect(false);
    if (!self)
        co_return false;
    m_ctx.options->reportAutoConnectFailure(VpnFailure::reconnectFailed(kReconnectStopped));
    m_recovering = false;
    co_return true;
}

QCoro::Task<> VpnRecovery::tunnelDropped()
{
    QPointer<VpnNotifier> self(&m_vpn);
    const bool recovered = co_await recoverFromTunnelFailure();
    if (!self || recovered || m_ctx.disposed)
        co_return;
    // No failure yet: the system's own reconnect is still on its way.
    followSystemReconnect();
}

void VpnRecovery::followSystemReconnect()
{
    if (m_ctx.vpn().status != VpnConnectionStatus::disconnected)
        return;
    m_followingSince = m_ctx.now();
    if (!m_systemCheck) {
        m_systemCheck = new QTimer(this);
        QObject::connect(m_systemCheck, &QTimer::timeout, this, [this] { checkSystemReconnect(); });
    }
    m_systemCheck->start(int(m_ctx.timing.systemReconnectCheck.count()));
}

void VpnRecovery::stopFollowingSystem()
{
    m_followingSince.reset();
    if (m_systemCheck)
        m_systemCheck->stop();
}

QCoro::Task<> VpnRecovery::checkSystemReconnect()
{
    if (m_checkingSystem)
        co_return;
    const bool tooLong = !m_followingSince
        || m_followingSince->msecsTo(m_ctx.now()) > m_ctx.timing.systemReconnectFollow.count();
    if (m_ctx.disposed || tooLong || m_ctx.vpn().status != VpnConnectionStatus::disconnected) {
        stopFollowingSystem();
        co_return;
    }
    QPointer<VpnNotifier> self(&m_vpn);
    m_checkingSystem = true;
    const std::optional<VpnSystemState> state = co_await m_ctx.system.readState();
    if (!self)
        co_return;
    m_checkingSystem = false;
    // A connect, a disconnect or a sign-out meanwhile owns the tunnel now.
    if (m_ctx.disposed || !m_followingSince || m_ctx.vpn().status != VpnConnectionStatus::disconnected)
        co_return;
    if (!state)
        co_return; // asked again at the next check
    if (state->failure) {
        stopFollowingSystem();
        co_await recoverFromTunnelFailure();
        co_return;
    }
    if (!state->onDemand) {
        stopFollowingSystem(); // nothing brings it back
        co_return;
    }
    if (state->status == QLatin1String("connected") && m_ctx.service) {
        // Back by itself: the service picks the tunnel up again.
        QPointer<IVpnService> service = m_ctx.service;
        co_await service->refreshStatus();
    }
}

void VpnRecovery::watchReconnect(VpnConnectionStatus status)
{
    if (status != VpnConnectionStatus::disconnected)
        stopFollowingSystem();

    if (status == VpnConnectionStatus::connecting) {
        if (!m_hintDue) {
            // Network errors read as the hanging tunnel's once it has hung a while.
            m_hintDue = new QTimer(this);
            m_hintDue->setSingleShot(true);
            m_hintDue->setTimerType(Qt::PreciseTimer);
            QObject::connect(m_hintDue, &QTimer::timeout, this,
                             [this] { setNetworkErrorHint(m_ctx.translate(couldNotReconnectKey)); });
            m_hintDue->start(m_ctx.timing.reconnectHintAfter);
        }
        if (!m_reconnectWatchdog) {
            m_reconnectWatchdog = new QTimer(this);
            m_reconnectWatchdog->setSingleShot(true);
            QObject::connect(m_reconnectWatchdog, &QTimer::timeout, this, &VpnRecovery::onReconnectWatchdog);
            m_reconnectWatchdog->start(int(m_ctx.timing.reconnectWatchdog.count()));
        }
        return;
    }
    delete m_hintDue;
    m_hintDue = nullptr;
    if (m_networkErrorHint)
        setNetworkErrorHint(std::nullopt);
    if (m_reconnectWatchdog) {
        m_reconnectWatchdog->stop();
        m_reconnectWatchdog->deleteLater();
        m_reconnectWatchdog = nullptr;
    }
    const std::optional<VpnFailure> &failure = m_ctx.options->failure();
    if (failure && failure->sameReportAs(VpnFailure::reconnectFailed(couldNotReconnectKey)))
        m_ctx.options->reportAutoConnectFailure(std::nullopt);
}

void VpnRecovery::onReconnectWatchdog()
{
    if (m_ctx.disposed || m_ctx.vpn().status != VpnConnectionStatus::connecting)
        return;
    m_ctx.options->reportAutoConnectFailure(VpnFailure::reconnectFailed(couldNotReconnectKey));
}

QCoro::Task<> VpnRecovery::enforceAccountStatus(UserProfile profile)
{
    if (profile.status == AccountStatus::active) {
        m_accountAlertShown = false;
        co_return;
    }
    QPointer<VpnNotifier> self(&m_vpn);
    // An attempt on its way must not bring a tunnel up for this account.
    m_ctx.attempt.cancel();
    const QString key = notAllowedKey(profile.status);
    if (!m_accountAlertShown) {
        m_accountAlertShown = true;
        const QString title = profile.status == AccountStatus::expired ? QStringLiteral("accountExpiredTitle")
                                                                        : QStringLiteral("accountSuspendedTitle");
        m_ctx.notices->alert(m_ctx.translate(title), m_ctx.translate(key));
    }
    // The system must not bring the tunnel back.
    if (m_ctx.system.available()) {
        co_await m_ctx.system.blockReconnects();
        if (!self)
            co_return;
    }
    if (m_ctx.service && isUp(m_ctx.vpn().status))
        co_await m_vpn.disconnect(false);
}
