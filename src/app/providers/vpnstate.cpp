#include "vpnstate.h"

#include "providers/userpositionnotifier.h"
#include "services/ivpnservice.h"

VpnState::VpnState(IVpnService *service, UserPositionNotifier *position, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_position(position)
{
    // Watchers start with the service's status as it is now.
    m_status = service->status();
    refreshConnection();
    refreshRealIp();
    QObject::connect(service, &IVpnService::statusChanged, this, &VpnState::onStatus);
    // The service's own change notices keep the values fresh between status
    // changes too (the tunnel address arrives while connecting).
    QObject::connect(service, &IVpnService::currentServerChanged, this, &VpnState::refreshConnection);
    QObject::connect(service, &IVpnService::protocolChanged, this, &VpnState::refreshConnection);
    QObject::connect(service, &IVpnService::addressesChanged, this, [this] {
        refreshConnection();
        refreshRealIp();
    });
    if (position)
        QObject::connect(position, &UserPositionNotifier::positionChanged, this, &VpnState::userPositionChanged);
}

void VpnState::onStatus(VpnConnectionStatus status)
{
    m_status = status;
    refreshConnection();
    Q_EMIT vpnStatusChanged(status);
}

void VpnState::refreshConnection()
{
    if (!m_service)
        return;
    const std::optional<VpnServer> server = m_service->currentServer();
    const QString serverIp = server ? server->ip : QString();
    const QString vpnIp = serverIp.isEmpty() ? m_service->vpnIp() : serverIp;
    const VpnProtocol protocol = m_service->protocol();

    if (server != m_connectedServer) {
        m_connectedServer = server;
        Q_EMIT connectedServerChanged();
    }
    if (vpnIp != m_vpnIp) {
        m_vpnIp = vpnIp;
        Q_EMIT vpnIpChanged();
    }
    if (protocol != m_protocol) {
        m_protocol = protocol;
        Q_EMIT vpnProtocolChanged();
    }
}

void VpnState::refreshRealIp()
{
    // The service looks the real address up while the tunnel is down and
    // keeps it; status changes do not change it.
    if (!m_service)
        return;
    const QString realIp = m_service->realIp();
    if (realIp != m_realIp) {
        m_realIp = realIp;
        Q_EMIT realIpChanged();
    }
}

QVariant VpnState::connectedServerValue() const
{
    return m_connectedServer ? QVariant::fromValue(*m_connectedServer) : QVariant();
}

QVariant VpnState::userPosition() const
{
    return m_position ? m_position->positionValue() : QVariant();
}

QString VpnState::autoConnectFailureKey() const
{
    return m_autoConnectFailure ? m_autoConnectFailure->key() : QString();
}

QString VpnState::autoConnectFailureMessage() const
{
    return m_autoConnectFailure ? m_autoConnectFailure->message() : QString();
}

void VpnState::setAutoConnectFailure(std::optional<VpnFailure> failure)
{
    if (!failure && !m_autoConnectFailure)
        return;
    m_autoConnectFailure = std::move(failure);
    Q_EMIT autoConnectFailureChanged();
}
