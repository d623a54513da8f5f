#pragma once

#include "tunnelproviderfactory.h"

#include <QString>

// Runs the real WireGuard provider (ServiceTunnelProvider) for one provider
// bundle identifier, through the tunnel service at socketPath.
class ServiceTunnelProviderFactory final : public TunnelProviderFactory
{
public:
    ServiceTunnelProviderFactory(QString providerBundleIdentifier, QString socketPath,
                                 QString sharedDefaultsDirectory);

    bool canRun(const QString &providerBundleIdentifier) const override;
    Created createProvider(const TunnelProviderProtocol &protocol) override;

private:
    QString m_providerBundleIdentifier;
    QString m_socketPath;
    QString m_sharedDefaultsDirectory;
};
