#include "tunnelproviderfactory.h"

#include <QDebug>

TunnelProviderFactory::Checked TunnelProviderFactory::checkedConfiguration(const TunnelProviderProtocol &protocol) const
{
    if (!canRun(protocol.providerBundleIdentifier)) {
        return {std::nullopt,
                SystemError::vpn(SystemError::ConfigurationInvalid,
                                 QStringLiteral("No tunnel provider with the identifier \"%1\" is installed.")
                                     .arg(protocol.providerBundleIdentifier.left(200)))};
    }
    auto configuration = WireGuardProviderConfiguration::parse(protocol.providerConfiguration.value_or(QVariantMap()));
    if (!configuration) {
        qDebug().noquote() << "[Tunnel] refusing to start:" << configuration.error();
        return {std::nullopt, SystemError::vpn(SystemError::ConfigurationInvalid, configuration.error())};
    }
    return {std::move(configuration).value(), std::nullopt};
}
