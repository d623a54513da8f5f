#pragma once

#include <QHash>
#include <QHostAddress>
#include <QPair>
#include <QString>

#include <optional>

// Hands out tunnel addresses from the WireGuard subnet, one per device key,
// the same one every time that key connects again.
class TunnelAddressPool
{
public:
    explicit TunnelAddressPool(const QPair<QHostAddress, int> &subnet);

    // Nothing when every address of the subnet is taken.
    std::optional<QHostAddress> addressFor(const QString &devicePublicKey);

private:
    quint32 m_next = 0;
    quint32 m_last = 0;
    QHash<QString, quint32> m_assigned;
};
