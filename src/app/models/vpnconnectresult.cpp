#include "vpnconnectresult.h"

#include "jsonvalues.h"

namespace Corvane {

VpnConnectResult VpnConnectResult::fromJson(const QJsonObject &object)
{
    VpnConnectResult result;
    const QJsonValue openVpn = object.value(QLatin1String("openvpn_config"));
    if (openVpn.isObject())
        result.config = JsonValues::textOrEmpty(openVpn.toObject().value(QLatin1String("config")));
    result.username = JsonValues::textOrEmpty(object.value(QLatin1String("username")));
    result.password = JsonValues::textOrEmpty(object.value(QLatin1String("password")));
    return result;
}

} // namespace Corvane
