#include "servicetunnelproviderfactory.h"

#include "servicetunnelprovider.h"
#include "wireguardproviderconfiguration.h"

#include <QDebug>

ServiceTunnelProviderFactory::ServiceTunnelProviderFactory(QString providerBundleIdentifier, QString socketPath,
                                                           QString sharedDefaultsDirectory)
    : m_providerBundleIdentifier(std::move(providerBundleIdentifier))
    , m_socketPath(std::move(socketPath))
    , m_sharedDefaultsDirectory(std::move(sharedDefaultsDirectory))
{
}

bool ServiceTunnelProviderFactory::canRun(const QString &providerBundleIdentifier) const
{
    return providerBundleIdentifier == m_providerBundleIdentifier;
}

TunnelProviderFactory::Created ServiceTunnelProviderFactory::createProvider(const TunnelProviderProtocol &protocol)
{
    const Checked checked = checkedConfiguration(protocol);
    if (!checked.configuration)
        return {nullptr, checked.error};
    const WireGuardProviderConfiguration &configuration = *checked.configuration;
    return {std::make_unique<ServiceTunnelProvider>(configuration, m_socketPath, m_sharedDefaultsDirectory),
            std::nullopt};
}
