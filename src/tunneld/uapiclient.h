#pragma once

#include "result.h"

#include "wireguardproviderconfiguration.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Counters of a running WireGuard device, summed over its peers.
struct UapiStatistics
{
    qint64 rxBytes = 0;
    qint64 txBytes = 0;
    qint64 lastHandshakeSeconds = 0; // since the Unix epoch; 0: none yet
};

// Talks to one wireguard-go over its UAPI socket
// (/var/run/wireguard/<interface>.sock): "set=1" to configure, "get=1" for
// the counters. Every value written comes from checked settings and is hex,
// digits or an address, so no line break can reach the device.
class UapiClient
{
public:
    explicit UapiClient(QString interfaceName);

    static QString socketPath(const QString &interfaceName);
    // The "set=1" body for the settings (private key, fwmark, the one peer).
    static QByteArray setRequest(const WireGuardProviderConfiguration &settings, quint32 fwmark);
    static std::optional<UapiStatistics> parseStatistics(const QByteArray &reply);

    bool isListening() const;
    // Fails saying why (never with a key).
    Result<> configure(const WireGuardProviderConfiguration &settings, quint32 fwmark) const;
    std::optional<UapiStatistics> statistics() const;

private:
    // The whole answer up to its blank line; none on a socket failure.
    std::optional<QByteArray> exchange(const QByteArray &request) const;

    QString m_interfaceName;
};
