#include "vpncontrolchannel.h"

#include "devicekeyreference.h"

#include "channelvalues.h"
#include "methodchannel.h"
#include "shareddefaults.h"
#include "tunnelconfigurations.h"
#include "tunnelprovidermanager.h"
#include "tunnelstate.h"
#include "vpnconnection.h"
#include "hostchannels.h"

#include <QCoreApplication>
#include <QDebug>

using namespace Corvane;

namespace {

const QString failureKey = QStringLiteral("vpnTunnelFailure");

QObject *replyContext()
{
    return QCoreApplication::instance();
}

} // namespace

VpnControlChannel::VpnControlChannel(HostMessenger *messenger, VpnPreferences *preferences,
                                     QString sharedDefaultsDirectory, bool killSwitchEnforceable, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_sharedDefaultsDirectory(std::move(sharedDefaultsDirectory))
    , m_killSwitchEnforceable(killSwitchEnforceable)
{
    MethodChannel(channelName, messenger)
        .setMethodCallHandler(
            [self = QPointer<VpnControlChannel>(this)](const MethodCall &call, const MethodResult &result) {
                if (!self)
                    return result.notImplemented();
                self->handle(call, result);
            });
}

void VpnControlChannel::handle(const MethodCall &call, const MethodResult &result)
{
    const bool enabled = ChannelValues::enabledArgument(call.arguments);
    const QString &method = call.method;
    if (method == HostChannels::VpnControl::Method::getState) {
        withManager(result, [this, result](const Manager &manager) { succeed(result, manager); });
    } else if (method == HostChannels::VpnControl::Method::setAutoConnect) {
        const QString body = ChannelValues::stringArgument(call.arguments, HostChannels::VpnControl::Arg::noticeBody);
        if (enabled && !body.isEmpty()) {
            SharedDefaults defaults(m_sharedDefaultsDirectory, TunnelConfigurations::appGroup);
            defaults.setValue(
                QStringLiteral("vpnFailureNoticeTitle"),
                ChannelValues::stringArgument(call.arguments, HostChannels::VpnControl::Arg::noticeTitle));
            defaults.setValue(QStringLiteral("vpnFailureNoticeBody"), body);
        }
        setOnDemand(enabled, result);
    } else if (method == HostChannels::VpnControl::Method::setKillSwitch) {
        setKillSwitch(enabled, result);
    } else if (method == HostChannels::VpnControl::Method::blockReconnects) {
        blockReconnects(result);
    } else if (method == HostChannels::VpnControl::Method::removeConfiguration) {
        removeConfiguration(result);
    } else {
        result.notImplemented();
    }
}

void VpnControlChannel::setOnDemand(bool enabled, const MethodResult &result)
{
    if (!enabled)
        SharedDefaults(m_sharedDefaultsDirectory, TunnelConfigurations::appGroup).remove(failureKey);
    withManager(result, [this, enabled, result](const Manager &manager) {
        if (!manager)
            return succeed(result, nullptr);
        const bool connectRules = TunnelState::hasConnectRules(*manager);
        if (manager->isOnDemandEnabled() == enabled && (!enabled || connectRules))
            return succeed(result, manager);
        if (!enabled) {
            // The rules stay stored for the next time on-demand is armed.
            manager->setOnDemandEnabled(false);
            return save(result, manager);
        }
        if (!TunnelState::hasUsableCredentials(*manager)) {
            qDebug() << "[VPN] connect-on-demand not armed: the configuration has no usable credentials";
            return succeed(result, manager);
        }
        manager->setOnDemandRules({OnDemandRule::connectOnAnyInterface()});
        manager->setEnabled(true);
        manager->setOnDemandEnabled(true);
        save(result, manager);
    });
}

void VpnControlChannel::setKillSwitch(bool enabled, const MethodResult &result)
{
    SharedDefaults(m_sharedDefaultsDirectory, TunnelConfigurations::appGroup)
        .setValue(QStringLiteral("vpnKillSwitch"), enabled);
    withManager(result, [this, enabled, result](const Manager &manager) {
        if (!manager || !manager->tunnelProtocol())
            return succeed(result, nullptr);
        TunnelProviderProtocol protocol = *manager->tunnelProtocol();
        if (protocol.includeAllNetworks == enabled)
            return succeed(result, manager);
        if (enabled && !TunnelState::hasUsableCredentials(*manager))
            return succeed(result, manager);
        // The flag is never turned on: with a tunnel that fails it would cut
        // the machine off. The wish stays recorded for the extension (the
        // tunnel service's provider starts each tunnel with it).
        protocol.includeAllNetworks = false;
        manager->setTunnelProtocol(protocol);
        save(result, manager);
    });
}

void VpnControlChannel::blockReconnects(const MethodResult &result)
{
    SharedDefaults(m_sharedDefaultsDirectory, TunnelConfigurations::appGroup).remove(failureKey);
    withManager(result, [this, result](const Manager &manager) {
        if (!manager)
            return succeed(result, nullptr);
        const bool wasOnDemand = manager->isOnDemandEnabled();
        if (wasOnDemand)
            manager->setOnDemandEnabled(false);
        const auto &protocol = manager->tunnelProtocol();
        if (protocol && protocol->providerConfiguration) {
            QVariantMap map = *protocol->providerConfiguration;
            const auto dataOf = [&map](const QString &key) {
                const QVariant value = map.value(key);
                return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
            };
            if (!dataOf(QStringLiteral("username")).isEmpty() || !dataOf(QStringLiteral("password")).isEmpty()
                || DeviceKeyReference::hasKey(map)) {
                for (const QString &name : {QStringLiteral("username"), QStringLiteral("password")}) {
                    if (map.contains(name))
                        map.insert(name, QByteArray());
                }
                for (const QString &name : {DeviceKeyReference::keyEntry, DeviceKeyReference::referenceEntry}) {
                    if (map.contains(name))
                        map.insert(name, QString());
                }
                TunnelProviderProtocol blanked = *protocol;
                blanked.providerConfiguration = map;
                manager->setTunnelProtocol(blanked);
                qDebug() << "[VPN] reconnects blocked: on-demand off and the stored credentials blanked";
                return save(result, manager);
            }
        }
        if (wasOnDemand)
            return save(result, manager);
        succeed(result, manager);
    });
}

void VpnControlChannel::removeConfiguration(const MethodResult &result)
{
    SharedDefaults defaults(m_sharedDefaultsDirectory, TunnelConfigurations::appGroup);
    for (const char *key : {"vpnKillSwitch", "vpnTunnelFailure", "vpnFailureNoticeTitle", "vpnFailureNoticeBody",
                            "connectionUpdate", "connected_on"})
        defaults.remove(QString::fromLatin1(key));
    withManager(result, [this, result](const Manager &manager) {
        if (!manager)
            return succeed(result, nullptr);
        manager->setOnDemandEnabled(false);
        manager->setOnDemandRules({});
        QPointer<VpnControlChannel> self(this);
        manager->saveToPreferences([self, manager, result](const std::optional<SystemError> &) {
            TunnelConfigurations::post(replyContext(), [self, manager, result] {
                if (VpnConnection *connection = manager->connection())
                    connection->stopVpnTunnel();
                manager->removeFromPreferences([self, result](const std::optional<SystemError> &error) {
                    TunnelConfigurations::post(replyContext(), [self, result, error] {
                        if (error)
                            return fail(result, *error);
                        if (!self)
                            return result.notImplemented();
                        qDebug() << "[VPN] tunnel configuration removed";
                        self->succeed(result, nullptr);
                    });
                });
            });
        });
    });
}

void VpnControlChannel::withManager(const MethodResult &result, std::function<void(const Manager &)> next)
{
    QPointer<VpnControlChannel> self(this);
    TunnelConfigurations::loadOurs(
        m_preferences, replyContext(),
        [self, result, next](const Manager &manager, const std::optional<SystemError> &error) {
            if (error)
                return fail(result, *error);
            if (!self)
                return result.notImplemented();
            next(manager);
        });
}

void VpnControlChannel::save(const MethodResult &result, const Manager &manager)
{
    QPointer<VpnControlChannel> self(this);
    manager->saveToPreferences([self, manager, result](const std::optional<SystemError> &saveError) {
        TunnelConfigurations::post(replyContext(), [self, manager, result, saveError] {
            if (saveError)
                return fail(result, *saveError);
            // A failed reload is ignored: the state comes from memory then.
            manager->loadFromPreferences([self, manager, result](const std::optional<SystemError> &) {
                TunnelConfigurations::post(replyContext(), [self, manager, result] {
                    if (!self)
                        return result.notImplemented();
                    self->succeed(result, manager);
                });
            });
        });
    });
}

void VpnControlChannel::succeed(const MethodResult &result, const Manager &manager) const
{
    result.success(TunnelState::stateMap(manager.get(), m_sharedDefaultsDirectory, m_killSwitchEnforceable));
}

void VpnControlChannel::fail(const MethodResult &result, const SystemError &error)
{
    qDebug().noquote() << "[VPN] VPN preferences failed:" << error.localizedDescription.left(300);
    result.error(HostChannels::VpnControl::Error::configuration, error.localizedDescription);
}
