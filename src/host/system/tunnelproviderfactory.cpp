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
    QString problem;
    auto configuration =
        WireGuardProviderConfiguration::parse(protocol.providerConfiguration.value_or(QVariantMap()), &problem);
    if (!configuration) {
        qDebug().noquote() << "[Tunnel] refusing to start:" << problem;
        return {std::nullopt, SystemError::vpn(SystemError::ConfigurationInvalid, problem)};
    }
    return {std::move(configuration), std::nullopt};
}
