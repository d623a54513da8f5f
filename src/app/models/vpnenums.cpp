#include "vpnenums.h"

#include "enumnames.h"

namespace Corvane {

QString vpnConnectionStatusName(VpnConnectionStatus status)
{
    return EnumNames::name(status);
}

std::optional<VpnConnectionStatus> vpnConnectionStatusFromName(const QString &name)
{
    return EnumNames::fromName<VpnConnectionStatus>(name);
}

QString vpnProtocolName(VpnProtocol protocol)
{
    return EnumNames::name(protocol);
}

std::optional<VpnProtocol> vpnProtocolFromName(const QString &name)
{
    return EnumNames::fromName<VpnProtocol>(name);
}

QString wgConnectOutcomeName(WgConnectOutcome outcome)
{
    return EnumNames::name(outcome);
}

std::optional<WgConnectOutcome> wgConnectOutcomeFromName(const QString &name)
{
    return EnumNames::fromName<WgConnectOutcome>(name);
}

QString autoConnectOutcomeName(AutoConnectOutcome outcome)
{
    return EnumNames::name(outcome);
}

std::optional<AutoConnectOutcome> autoConnectOutcomeFromName(const QString &name)
{
    return EnumNames::fromName<AutoConnectOutcome>(name);
}

} // namespace Corvane
