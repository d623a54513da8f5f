#pragma once

#include "models/vpnenums.h"
#include "models/vpnserver.h"
#include "models/vpntraffic.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace Corvane {

// One reading of the VPN connection, published whole by VpnState: readers
// never see a status from one moment and a server from another.
struct VpnSnapshot
{
    VpnConnectionStatus status = VpnConnectionStatus::disconnected;
    std::optional<VpnServer> server;
    std::optional<QDateTime> connectedSince;
    std::optional<VpnTraffic> traffic;
    VpnProtocol protocol = VpnProtocol::openVpn;
    // The server's address while connected to a listed server, else the tunnel's address.
    QString vpnIp;
    QString realIp;

    // `now` minus connectedSince while connected; zero otherwise or when negative.
    std::chrono::seconds connectedFor(const QDateTime &now) const
    {
        if (status != VpnConnectionStatus::connected || !connectedSince)
            return std::chrono::seconds(0);
        return std::chrono::seconds(std::max<qint64>(0, connectedSince->secsTo(now)));
    }

    bool operator==(const VpnSnapshot &) const = default;
};

} // namespace Corvane
