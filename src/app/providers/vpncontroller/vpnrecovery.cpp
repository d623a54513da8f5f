#include "vpnrecovery.h"

#include "core/l10n/applocalizations.h"
#include "services/apiservice.h"
#include "providers/vpnstate.h"
#include "providers/vpncontroller/connectionnotices.h"
#include "providers/vpncontroller/connectattempt.h"
#include "providers/vpncontroller/vpnnotifiertiming.h"
#include "providers/vpncontroller/vpnsystemcalls.h"
#include "providers/vpncontroller/vpnoptionscontrol.h"
#include "providers/vpncontroller/controllerhelpers.h"
#include "providers/vpnnotifier.h"
#include "services/apiservice.h"
#include "services/ivpnservice.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace Corvane {

using namespace VpnControllerHelpers;

namespace {

const QString kReconnectStopped = QStringLiteral("vpnReconnectStopped");

} // namespace

VpnRecovery::VpnRecovery(const Deps &deps, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
{}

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
    if (m_deps.api)
        m_deps.api->setNetworkErrorHint(std::move(hint));
}

QCoro::Task<bool> VpnRecovery::recoverFromTunnelFailure()
{
    if (m_recovering || m_deps.vpn.isDisposed())
        co_return false;
    QPointer<VpnNotifier> self(&m_deps.vpn);
    m_recovering = true;

    const std::optional<VpnSystemState> state = co_await m_deps.system.readState();
    if (!self)
        co_return false;
    if (m_deps.vpn.isDisposed() || !state || !state->failure) {
        m_recovering = false;
        co_return false;
    }

    qDebug().noquote() << "[VPN] the tunnel could not reconnect (" + *state->failure + "): on-demand is switched off";
    // Disarms on-demand and stops the tunnel, which lets traffic through
    // again if the kill switch was holding it back.
    co_await m_deps.vpn.disconnect(false);
    if (!self)
        co_return false;
    m_deps.options.reportAutoConnectFailure(VpnFailure::reconnectFailed(kReconnectStopped));
    m_recovering = false;
    co_return true;
}

QCoro::Task<> VpnRecovery::tunnelDropped()
{
    QPointer<VpnNotifier> self(&m_deps.vpn);
    const bool recovered = co_await recoverFromTunnelFailure();
    if (!self || recovered || m_deps.vpn.isDisposed())
        co_return;
    // No failure yet: the system's own reconnect is still on its way.
    followSystemReconnect();
}

void VpnRecovery::followSystemReconnect()
{
    if (snapshotOf(m_deps.state).status != VpnConnectionStatus::disconnected)
        return;
    m_followingSince = m_deps.timing.currentTime();
    if (!m_systemCheck) {
        m_systemCheck = new QTimer(this);
        QObject::connect(m_systemCheck, &QTimer::timeout, this, [this] { checkSystemReconnect(); });
    }
    m_systemCheck->start(int(m_deps.timing.systemReconnectCheck.count()));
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
        || m_followingSince->msecsTo(m_deps.timing.currentTime()) > m_deps.timing.systemReconnectFollow.count();
    if (m_deps.vpn.isDisposed() || tooLong || snapshotOf(m_deps.state).status != VpnConnectionStatus::disconnected) {
        stopFollowingSystem();
        co_return;
    }
    QPointer<VpnNotifier> self(&m_deps.vpn);
    m_checkingSystem = true;
    const std::optional<VpnSystemState> state = co_await m_deps.system.readState();
    if (!self)
        co_return;
    m_checkingSystem = false;
    // A connect, a disconnect or a sign-out meanwhile owns the tunnel now.
    if (m_deps.vpn.isDisposed() || !m_followingSince
        || snapshotOf(m_deps.state).status != VpnConnectionStatus::disconnected)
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
    if (state->status == QLatin1String("connected") && m_deps.service) {
        // Back by itself: the service picks the tunnel up again.
        QPointer<IVpnService> service = m_deps.service;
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
                             [this] { setNetworkErrorHint(translated(m_deps.texts, couldNotReconnectKey)); });
            m_hintDue->start(m_deps.timing.reconnectHintAfter);
        }
        if (!m_reconnectWatchdog) {
            m_reconnectWatchdog = new QTimer(this);
            m_reconnectWatchdog->setSingleShot(true);
            QObject::connect(m_reconnectWatchdog, &QTimer::timeout, this, &VpnRecovery::onReconnectWatchdog);
            m_reconnectWatchdog->start(int(m_deps.timing.reconnectWatchdog.count()));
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
    const std::optional<VpnFailure> &failure = m_deps.options.failure();
    if (failure && failure->sameReportAs(VpnFailure::reconnectFailed(couldNotReconnectKey)))
        m_deps.options.reportAutoConnectFailure(std::nullopt);
}

void VpnRecovery::onReconnectWatchdog()
{
    if (m_deps.vpn.isDisposed() || snapshotOf(m_deps.state).status != VpnConnectionStatus::connecting)
        return;
    m_deps.options.reportAutoConnectFailure(VpnFailure::reconnectFailed(couldNotReconnectKey));
}

QCoro::Task<> VpnRecovery::enforceAccountStatus(UserProfile profile)
{
    if (profile.status == AccountStatus::active) {
        m_accountAlertShown = false;
        co_return;
    }
    QPointer<VpnNotifier> self(&m_deps.vpn);
    // An attempt on its way must not bring a tunnel up for this account.
    m_deps.attempt.cancel();
    const QString key = notAllowedKey(profile.status);
    if (!m_accountAlertShown) {
        m_accountAlertShown = true;
        const QString title = profile.status == AccountStatus::expired ? QStringLiteral("accountExpiredTitle")
                                                                       : QStringLiteral("accountSuspendedTitle");
        m_deps.notices.alert(translated(m_deps.texts, title), translated(m_deps.texts, key));
    }
    // The system must not bring the tunnel back.
    if (m_deps.system.available()) {
        co_await m_deps.system.blockReconnects();
        if (!self)
            co_return;
    }
    if (m_deps.service && isUp(snapshotOf(m_deps.state).status))
        co_await m_deps.vpn.disconnect(false);
}

} // namespace Corvane
