#include "vpnstate.h"

#include "providers/userpositionnotifier.h"
#include "services/ivpnservice.h"

namespace Corvane {

VpnState::VpnState(IVpnService *service, UserPositionNotifier *position, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_position(position)
{
    // Watchers start with the service's values as they are now.
    m_snapshot.setValue(readService());
    m_snapshotNotifier = m_snapshot.addNotifier([this] { Q_EMIT snapshotChanged(); });
    m_failureNotifier = m_autoConnectFailure.addNotifier([this] { Q_EMIT autoConnectFailureChanged(); });
    QObject::connect(service, &IVpnService::statusChanged, this,
                     [this](VpnConnectionStatus status) { publish(status); });
    // The service's own change notices keep the values fresh between status
    // changes too (the tunnel address arrives while connecting).
    for (auto change : {&IVpnService::currentServerChanged, &IVpnService::connectedSinceChanged,
                        &IVpnService::trafficChanged, &IVpnService::addressesChanged, &IVpnService::protocolChanged})
        QObject::connect(service, change, this, [this] { publish(); });
    if (position)
        QObject::connect(position, &UserPositionNotifier::positionChanged, this, &VpnState::userPositionChanged);
}

VpnSnapshot VpnState::readService() const
{
    VpnSnapshot next;
    next.status = m_service->status();
    next.server = m_service->currentServer();
    next.connectedSince = m_service->connectedSince();
    next.traffic = m_service->traffic();
    next.protocol = m_service->protocol();
    const QString serverIp = next.server ? next.server->ip : QString();
    next.vpnIp = serverIp.isEmpty() ? m_service->vpnIp() : serverIp;
    // The service looks the real address up while the tunnel is down and keeps it.
    next.realIp = m_service->realIp();
    return next;
}

void VpnState::publish(std::optional<VpnConnectionStatus> status)
{
    if (!m_service)
        return;
    VpnSnapshot next = readService();
    // The status moves only with the service's status notice, so watchers
    // see every step in order and never a status nobody announced.
    const VpnSnapshot previous = m_snapshot.value();
    next.status = status.value_or(previous.status);
    if (status)
        m_previousStatus = previous.status;
    // Emits snapshotChanged, and updates what is bound to it, when anything differs.
    m_snapshot.setValue(next);
    if (previous.server != next.server)
        Q_EMIT connectedServerChanged();
    if (previous.vpnIp != next.vpnIp)
        Q_EMIT vpnIpChanged();
    if (previous.realIp != next.realIp)
        Q_EMIT realIpChanged();
    if (previous.protocol != next.protocol)
        Q_EMIT vpnProtocolChanged();
    if (status)
        Q_EMIT vpnStatusChanged(*status);
}

QVariant VpnState::connectedServerValue() const
{
    const std::optional<VpnServer> &server = snapshot().server;
    return server ? QVariant::fromValue(*server) : QVariant();
}

QVariant VpnState::userPosition() const
{
    return m_position ? m_position->positionValue() : QVariant();
}

QString VpnState::autoConnectFailureKey() const
{
    const std::optional<VpnFailure> &failure = autoConnectFailure();
    return failure ? failure->key() : QString();
}

QString VpnState::autoConnectFailureMessage() const
{
    const std::optional<VpnFailure> &failure = autoConnectFailure();
    return failure ? failure->message() : QString();
}

void VpnState::setAutoConnectFailure(std::optional<VpnFailure> failure)
{
    // Emits autoConnectFailureChanged only for a failure that differs.
    m_autoConnectFailure.setValue(std::move(failure));
}

} // namespace Corvane
