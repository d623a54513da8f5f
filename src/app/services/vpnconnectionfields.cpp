#include "vpnconnectionfields.h"

#include <algorithm>

namespace Corvane {

VpnConnectionFields::VpnConnectionFields(std::function<QDateTime()> now, QObject *parent)
    : IVpnService(parent)
    , m_now(std::move(now))
{}

QDateTime VpnConnectionFields::now() const
{
    // Connection times are kept in UTC: local ones make every comparison on
    // the once-a-second path consult the time zone database.
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

std::chrono::milliseconds VpnConnectionFields::connectionDuration() const
{
    if (!m_connectedSince)
        return std::chrono::milliseconds(0);
    const qint64 elapsed = m_connectedSince->msecsTo(now());
    return std::chrono::milliseconds(std::max<qint64>(0, elapsed));
}

QString VpnConnectionFields::vpnIp() const
{
    if (m_protocol == VpnProtocol::wireGuard && !m_wgAddress.isEmpty())
        return m_wgAddress;
    return m_vpnIpFound;
}

void VpnConnectionFields::setStatus(VpnConnectionStatus status)
{
    m_status = status;
    if (!m_silenced)
        Q_EMIT statusChanged(status);
}

void VpnConnectionFields::setCurrentServer(std::optional<VpnServer> server)
{
    if (m_currentServer == server)
        return;
    m_currentServer = std::move(server);
    Q_EMIT currentServerChanged();
}

void VpnConnectionFields::setConnectedSince(std::optional<QDateTime> since)
{
    if (m_connectedSince == since)
        return;
    m_connectedSince = std::move(since);
    Q_EMIT connectedSinceChanged();
}

void VpnConnectionFields::setTraffic(std::optional<VpnTraffic> traffic)
{
    if (m_traffic == traffic)
        return;
    m_traffic = std::move(traffic);
    Q_EMIT trafficChanged();
}

void VpnConnectionFields::setProtocol(VpnProtocol protocol)
{
    if (m_protocol == protocol)
        return;
    const QString before = vpnIp();
    m_protocol = protocol;
    Q_EMIT protocolChanged();
    if (vpnIp() != before)
        Q_EMIT addressesChanged();
}

void VpnConnectionFields::setVpnIpFound(const QString &ip)
{
    if (m_vpnIpFound == ip)
        return;
    m_vpnIpFound = ip;
    Q_EMIT addressesChanged();
}

void VpnConnectionFields::setWgAddress(const QString &address)
{
    if (m_wgAddress == address)
        return;
    m_wgAddress = address;
    Q_EMIT addressesChanged();
}

void VpnConnectionFields::setRealIp(const QString &ip)
{
    if (m_realIp == ip)
        return;
    m_realIp = ip;
    Q_EMIT addressesChanged();
}

} // namespace Corvane
