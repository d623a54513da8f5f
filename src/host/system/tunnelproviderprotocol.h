#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The protocol of a configuration whose tunnel runs in a tunnel provider.
// The provider configuration holds strings (QString) and byte data
// (QByteArray); Booleans and integers are kept as well.
struct TunnelProviderProtocol
{
    QString providerBundleIdentifier;
    QString serverAddress;
    std::optional<QVariantMap> providerConfiguration;
    bool disconnectOnSleep = false;
    bool includeAllNetworks = false;

    bool operator==(const TunnelProviderProtocol &) const = default;
};
