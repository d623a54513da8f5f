#include "tunnelstate.h"

#include "devicekeyreference.h"

#include "shareddefaults.h"
#include "tunnelconfigurations.h"
#include "tunnelprovidermanager.h"
#include "vpnconnection.h"
#include "hostchannels.h"

using namespace Corvane;

namespace TunnelState {

namespace {

bool isNonEmptyString(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString && !value.toString().isEmpty();
}

bool isNonEmptyData(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QByteArray && !value.toByteArray().isEmpty();
}

VpnConnection::Status statusOf(const TunnelProviderManager &manager)
{
    const VpnConnection *connection = manager.connection();
    return connection ? connection->status() : VpnConnection::Status::Invalid;
}

} // namespace

bool hasConnectRules(const TunnelProviderManager &manager)
{
    const OnDemandRules &rules = manager.onDemandRules();
    return !rules.isEmpty() && std::all_of(rules.cbegin(), rules.cend(), [](const OnDemandRule &rule) {
        return rule.action == OnDemandRule::Action::Connect;
    });
}

bool hasUsableCredentials(const TunnelProviderManager &manager)
{
    const auto &protocol = manager.tunnelProtocol();
    if (!protocol || !protocol->providerConfiguration)
        return false;
    const QVariantMap &map = *protocol->providerConfiguration;
    if (TunnelConfigurations::isWireGuard(manager)) {
        return DeviceKeyReference::hasKey(map) && isNonEmptyString(map, QStringLiteral("wgAddress"))
            && isNonEmptyString(map, QStringLiteral("wgPeerPublicKey"))
            && isNonEmptyString(map, QStringLiteral("wgEndpoint"));
    }
    if (!isNonEmptyData(map, QStringLiteral("config")))
        return false;
    const QString config = QString::fromUtf8(map.value(QStringLiteral("config")).toByteArray());
    if (!config.contains(QLatin1String("auth-user-pass")))
        return true;
    return isNonEmptyData(map, QStringLiteral("username")) && isNonEmptyData(map, QStringLiteral("password"));
}

std::optional<QString> onDemandFailure(const TunnelProviderManager &manager, const QString &sharedDefaultsDirectory)
{
    const QString failure = SharedDefaults(sharedDefaultsDirectory, TunnelConfigurations::appGroup)
                                .stringValue(QStringLiteral("vpnTunnelFailure"));
    const bool connected = statusOf(manager) == VpnConnection::Status::Connected;
    const QString handshake = QStringLiteral("handshake");
    if (TunnelConfigurations::isWireGuard(manager) && failure == handshake && connected)
        return handshake;
    if (manager.isOnDemandEnabled() && !connected) {
        if (!failure.isEmpty() && failure != handshake)
            return failure;
        if (!hasUsableCredentials(manager))
            return QStringLiteral("credentials");
    }
    return std::nullopt;
}

QVariantMap stateMap(const TunnelProviderManager *manager, const QString &sharedDefaultsDirectory,
                     bool killSwitchEnforceable)
{
    const SharedDefaults defaults(sharedDefaultsDirectory, TunnelConfigurations::appGroup);
    const bool wanted = defaults.boolValue(QStringLiteral("vpnKillSwitch"));
    if (!manager || !manager->tunnelProtocol()) {
        return {{HostChannels::VpnControl::State::configInstalled, false},
                {HostChannels::VpnControl::State::onDemand, false},
                {HostChannels::VpnControl::State::killSwitch, false},
                {HostChannels::VpnControl::State::killSwitchWanted, wanted},
                {HostChannels::VpnControl::State::status, QStringLiteral("disconnected")}};
    }
    const VpnConnection::Status status = statusOf(*manager);
    bool killSwitch = manager->tunnelProtocol()->includeAllNetworks;
    if (killSwitchEnforceable && !killSwitch) {
        killSwitch = status == VpnConnection::Status::Connected
            ? defaults.boolValue(QStringLiteral("vpnKillSwitchEnforced"))
            : wanted;
    }
    QVariantMap map{
        {HostChannels::VpnControl::State::configInstalled, true},
        {HostChannels::VpnControl::State::onDemand, manager->isOnDemandEnabled() && hasConnectRules(*manager)},
        {HostChannels::VpnControl::State::killSwitch, killSwitch},
        {HostChannels::VpnControl::State::killSwitchWanted, wanted},
        {HostChannels::VpnControl::State::status, VpnConnection::statusName(status)},
    };
    if (status == VpnConnection::Status::Connected) {
        if (const auto since = manager->connection()->connectedDate())
            map.insert(HostChannels::VpnControl::State::connectedSince, since->toMSecsSinceEpoch());
    }
    if (const auto failure = onDemandFailure(*manager, sharedDefaultsDirectory))
        map.insert(HostChannels::VpnControl::State::failure, *failure);
    return map;
}

} // namespace TunnelState
