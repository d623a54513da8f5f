#pragma once

#include "result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The WireGuard settings a tunnel provider reads from its provider
// configuration ("wgPrivateKey", "wgEndpoint" …), checked before use.
struct WireGuardProviderConfiguration
{
    QByteArray privateKey;    // 32 raw bytes
    QByteArray peerPublicKey; // 32 raw bytes
    QString endpointHost;     // brackets of an IPv6 address removed
    quint16 endpointPort = 0;
    QStringList addresses; // CIDR
    QStringList dns;
    QStringList allowedIps; // CIDR
    int mtu = 0;            // 0: the provider's default
    int persistentKeepalive = 0;
    QString groupIdentifier; // the shared defaults suite, empty when absent

    // Fails when the map is not a usable WireGuard configuration, naming the
    // first problem (never a key's value).
    static Result<WireGuardProviderConfiguration> parse(const QVariantMap &map);

    // A digest (hex) of everything that makes the tunnel but the device's
    // private key and the shared defaults suite: two configurations with the
    // same fingerprint bring up the same tunnel (the addresses are the
    // device's own).
    QByteArray fingerprint() const;
};
