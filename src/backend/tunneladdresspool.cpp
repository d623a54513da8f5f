#include "tunneladdresspool.h"

TunnelAddressPool::TunnelAddressPool(const QPair<QHostAddress, int> &subnet)
{
    const int hostBits = 32 - subnet.second;
    const quint32 mask = hostBits >= 32 ? 0 : ~quint32(0) << hostBits;
    const quint32 network = subnet.first.toIPv4Address() & mask;
    // .0 is the network, .1 the server side of the tunnel, the last one broadcast.
    m_next = network + 2;
    m_last = (network | ~mask) - 1;
}

std::optional<QHostAddress> TunnelAddressPool::addressFor(const QString &devicePublicKey)
{
    auto it = m_assigned.constFind(devicePublicKey);
    if (it != m_assigned.constEnd())
        return QHostAddress(*it);
    if (m_next > m_last)
        return std::nullopt;
    const quint32 address = m_next++;
    m_assigned.insert(devicePublicKey, address);
    return QHostAddress(address);
}
