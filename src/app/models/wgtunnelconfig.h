#pragma once

#include "corvaneappexport.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Corvane {

// The WireGuard tunnel parameters the backend issues for this device.
struct CORVANE_APP_TESTS_EXPORT WgTunnelConfig
{
    QString address; // interface address with prefix, "10.8.0.2/32"
    QStringList dns;
    int mtu = 1420;
    QString peerPublicKey; // Base64
    QString endpoint;      // host:port
    QStringList allowedIps;
    int persistentKeepalive = 25;

    // The address without its prefix length.
    QString interfaceIp() const;

    // Reads the body of "/vpn/wg/connect". Throws FormatException("WireGuard
    // configuration is incomplete") without interface/peer objects, an
    // address, a peer key or an endpoint.
    static WgTunnelConfig fromJson(const QJsonObject &object);

    // The map handed to the host's "connect".
    QVariantMap toMap() const;

    bool operator==(const WgTunnelConfig &) const = default;
};

} // namespace Corvane
