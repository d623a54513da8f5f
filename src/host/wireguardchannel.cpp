#include "wireguardchannel.h"

#include "channelvalues.h"
#include "methodchannel.h"
#include "systemextensionactivator.h"
#include "tunnelconfigurations.h"
#include "tunnelprotocol.h"
#include "tunnelprovidermanager.h"
#include "vpnconnection.h"
#include "hostchannels.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>

using namespace Corvane;

using namespace std::chrono_literals;
using ChannelValues::cleanText;
using ChannelValues::listForm;
namespace Configuration = TunnelProtocol::Configuration;

namespace {

// "disconnect" polls the status this often, this many times.
constexpr auto downPollInterval = 100ms;
constexpr int downPollAttempts = 30;
// A tunnel that does not answer statistics in this time counts as silent.
constexpr auto statsLimit = 2s;

QVariantMap zeroStats(bool up)
{
    return {{HostChannels::WireGuard::Stats::up, up},
            {HostChannels::WireGuard::Stats::rx, qint64(0)},
            {HostChannels::WireGuard::Stats::tx, qint64(0)},
            {HostChannels::WireGuard::Stats::handshakeMs, qint64(0)}};
}

qint64 parseNumber(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(text).hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

bool isDown(VpnConnection *connection)
{
    return !connection || connection->status() == VpnConnection::Status::Invalid
        || connection->status() == VpnConnection::Status::Disconnected;
}

// Timers that must fire even when the handler object is gone: the reply is
// owed to the caller.
QObject *replyContext()
{
    return QCoreApplication::instance();
}

} // namespace

WireGuardChannel::WireGuardChannel(HostMessenger *messenger, VpnPreferences *preferences, DeviceKeyStore *keys,
                                   SystemExtensionActivator *activator, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_keys(keys)
    , m_activator(activator)
{
    // The tunnels this channel configures get the device key when they start.
    if (m_preferences && keys)
        m_preferences->setPrivateKeySource(keys->source());
    MethodChannel(channelName, messenger)
        .setMethodCallHandler(
            [self = QPointer<WireGuardChannel>(this)](const MethodCall &call, const MethodResult &result) {
                if (!self)
                    return result.notImplemented();
                self->handle(call, result);
            });
}

void WireGuardChannel::handle(const MethodCall &call, const MethodResult &result)
{
    const QString &method = call.method;
    if (method == HostChannels::WireGuard::Method::isSupported) {
        withPrivateKey([result](const DeviceKeyStore::Outcome &outcome) { result.success(outcome.key.has_value()); });
    } else if (method == HostChannels::WireGuard::Method::publicKey) {
        withPrivateKey([result](const DeviceKeyStore::Outcome &outcome) {
            if (!outcome.key)
                return replyError(result, *outcome.error);
            result.success(QString::fromLatin1(outcome.key->publicKeyRawRepresentation().toBase64()));
        });
    } else if (method == HostChannels::WireGuard::Method::connect) {
        const QVariantMap arguments =
            call.arguments.typeId() == QMetaType::QVariantMap ? call.arguments.toMap() : QVariantMap();
        if (!m_activator)
            return result.error(HostChannels::WireGuard::Error::failed,
                                QStringLiteral("The system extension is not available."));
        QPointer<WireGuardChannel> self(this);
        m_activator->ensureActivated([self, arguments, result](const QString &status, const QString &detail) {
            if (status == QLatin1String("ok")) {
                if (!self)
                    return result.notImplemented();
                self->connectTunnel(arguments, result);
            } else if (status == QLatin1String("approval")) {
                result.error(HostChannels::WireGuard::Error::extensionApproval, detail);
            } else if (status == QLatin1String("location")) {
                result.error(HostChannels::WireGuard::Error::appLocation, detail);
            } else {
                result.error(HostChannels::WireGuard::Error::failed, detail);
            }
        });
    } else if (method == HostChannels::WireGuard::Method::disconnect || method == HostChannels::WireGuard::Method::stats
               || method == HostChannels::WireGuard::Method::forget) {
        QPointer<WireGuardChannel> self(this);
        TunnelConfigurations::loadOurs(
            m_preferences, replyContext(),
            [self, method, result,
             untilHandshake = call.argument(HostChannels::WireGuard::Arg::untilHandshake).toBool()](
                const Manager &found, const std::optional<SystemError> &) {
                // A load error counts as no configuration here.
                if (!self)
                    return result.notImplemented();
                if (method == HostChannels::WireGuard::Method::disconnect)
                    self->disconnectTunnel(found, result);
                else if (method == HostChannels::WireGuard::Method::stats)
                    self->stats(found, result, untilHandshake);
                else
                    self->forget(found, result);
            });
    } else {
        result.notImplemented();
    }
}

void WireGuardChannel::withPrivateKey(std::function<void(const DeviceKeyStore::Outcome &)> next)
{
    [](QPointer<DeviceKeyStore> keys, std::function<void(const DeviceKeyStore::Outcome &)> next) -> QCoro::Task<> {
        if (!keys) {
            next({std::nullopt,
                  SystemError{SystemError::osStatusDomain, -25291,
                              QStringLiteral("The WireGuard key could not be stored")}});
            co_return;
        }
        const DeviceKeyStore::Outcome outcome = co_await keys->privateKey();
        next(outcome);
    }(m_keys, std::move(next));
}

QVariantMap WireGuardChannel::providerConfiguration(const QVariantMap &arguments)
{
    return {
        {Configuration::protocol, Configuration::wireGuard},
        {Configuration::groupIdentifier, TunnelConfigurations::appGroup.toUtf8()},
        // The key stays in the secret store; the tunnel gets it when it starts.
        {DeviceKeyReference::referenceEntry, DeviceKeyReference::deviceKey},
        {Configuration::address, listForm(arguments.value(HostChannels::WireGuard::Arg::address))},
        {Configuration::dns, listForm(arguments.value(HostChannels::WireGuard::Arg::dns))},
        {Configuration::mtu, cleanText(arguments.value(HostChannels::WireGuard::Arg::mtu))},
        {Configuration::peerPublicKey, cleanText(arguments.value(HostChannels::WireGuard::Arg::peerPublicKey))},
        {Configuration::endpoint, cleanText(arguments.value(HostChannels::WireGuard::Arg::endpoint))},
        {Configuration::allowedIps, listForm(arguments.value(HostChannels::WireGuard::Arg::allowedIps))},
        {Configuration::keepalive, cleanText(arguments.value(HostChannels::WireGuard::Arg::persistentKeepalive))},
    };
}

QString WireGuardChannel::serverAddress(const QString &endpoint)
{
    const qsizetype colon = endpoint.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? endpoint : endpoint.left(colon);
}

void WireGuardChannel::connectTunnel(const QVariantMap &arguments, const MethodResult &result)
{
    QPointer<WireGuardChannel> self(this);
    withPrivateKey([self, arguments, result](const DeviceKeyStore::Outcome &outcome) {
        if (!outcome.key)
            return fail(result, *outcome.error);
        if (!self)
            return result.notImplemented();
        TunnelProviderProtocol protocol;
        protocol.providerBundleIdentifier = TunnelConfigurations::providerBundleIdentifier;
        const QString endpoint = cleanText(arguments.value(HostChannels::WireGuard::Arg::endpoint));
        protocol.serverAddress = serverAddress(endpoint);
        protocol.providerConfiguration = providerConfiguration(arguments);
        protocol.disconnectOnSleep = false;
        protocol.includeAllNetworks = false;
        const QString label = cleanText(arguments.value(HostChannels::WireGuard::Arg::label));

        TunnelConfigurations::loadOurs(
            self->m_preferences, replyContext(),
            [self, protocol, label, result](const Manager &found, const std::optional<SystemError> &error) {
                if (error)
                    return fail(result, *error);
                if (!self || !self->m_preferences)
                    return result.notImplemented();
                const Manager manager = found ? found : self->m_preferences->createManager();
                manager->setTunnelProtocol(protocol);
                if (!label.isEmpty())
                    manager->setLocalizedDescription(label);
                else if (manager->localizedDescription().isEmpty())
                    manager->setLocalizedDescription(QStringLiteral("VPN"));
                manager->setEnabled(true);
                // Stored on-demand rules stay; arming is the VPN channel's job.
                manager->setOnDemandEnabled(false);
                self->saveAndStart(manager, result);
            });
    });
}

void WireGuardChannel::saveAndStart(const Manager &manager, const MethodResult &result)
{
    QObject *context = replyContext();
    manager->saveToPreferences([manager, result, context](const std::optional<SystemError> &saveError) {
        TunnelConfigurations::post(context, [manager, result, saveError] {
            if (saveError)
                return fail(result, *saveError);
            manager->loadFromPreferences([manager, result](const std::optional<SystemError> &loadError) {
                TunnelConfigurations::post(replyContext(), [manager, result, loadError] {
                    if (loadError)
                        return fail(result, *loadError);
                    VpnConnection *connection = manager->connection();
                    if (!connection) {
                        return fail(result,
                                    SystemError::vpn(SystemError::ConfigurationUnknown,
                                                     QStringLiteral("The VPN preferences are not available.")));
                    }
                    const QVariantMap options{{QStringLiteral("wireguard"), true}};
                    if (const auto startError = connection->startVpnTunnel(options))
                        return fail(result, *startError);
                    qDebug().noquote() << "[WireGuard] tunnel configuration saved and the tunnel started to"
                                       << manager->tunnelProtocol()->serverAddress.left(200);
                    answer(result, QVariant());
                });
            });
        });
    });
}

void WireGuardChannel::disconnectTunnel(const Manager &manager, const MethodResult &result)
{
    if (!manager)
        return answer(result, QVariant());
    VpnConnection *connection = manager->connection();
    if (connection)
        connection->stopVpnTunnel();
    if (isDown(connection))
        return answer(result, QVariant());
    QPointer<WireGuardChannel> self(this);
    QTimer::singleShot(downPollInterval, replyContext(), [self, manager, result] {
        if (!self)
            return answer(result, QVariant());
        self->waitUntilDown(manager, downPollAttempts, [result] { answer(result, QVariant()); });
    });
}

void WireGuardChannel::waitUntilDown(const Manager &manager, int attempts, std::function<void()> step)
{
    if (attempts < 1 || isDown(manager->connection()))
        return step();
    QPointer<WireGuardChannel> self(this);
    QTimer::singleShot(downPollInterval, replyContext(), [self, manager, attempts, step] {
        if (!self)
            return step();
        self->waitUntilDown(manager, attempts - 1, step);
    });
}

std::optional<QVariantMap> WireGuardChannel::parseStatistics(const std::optional<QByteArray> &response)
{
    const QStringList pieces =
        QString::fromUtf8(response.value_or(QByteArray())).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    qint64 handshakeMs = 0;
    // An absurd handshake time counts as unknown rather than overflowing.
    if (qMulOverflow(parseNumber(pieces.at(2)), qint64(1000), &handshakeMs))
        handshakeMs = 0;
    return QVariantMap{{HostChannels::WireGuard::Stats::up, true},
                       {HostChannels::WireGuard::Stats::rx, parseNumber(pieces.at(0))},
                       {HostChannels::WireGuard::Stats::tx, parseNumber(pieces.at(1))},
                       {HostChannels::WireGuard::Stats::handshakeMs, handshakeMs}};
}

void WireGuardChannel::stats(const Manager &manager, const MethodResult &result, bool untilHandshake)
{
    if (!manager || !TunnelConfigurations::isWireGuard(*manager))
        return answer(result, zeroStats(false));
    VpnConnection *connection = manager->connection();
    const VpnConnection::Status status = connection ? connection->status() : VpnConnection::Status::Invalid;
    const bool up = status == VpnConnection::Status::Connecting || status == VpnConnection::Status::Connected
        || status == VpnConnection::Status::Reasserting;
    const QVariantMap statusMap = zeroStats(up);
    if (status != VpnConnection::Status::Connected || !connection->offersProviderMessages())
        return answer(result, statusMap);

    // Whichever comes first, the tunnel's answer or the limit, is the reply;
    // the guard and the limit are only touched on the main thread. The limit
    // goes with the answer: a poll every second leaves no timer to wake for.
    auto *limit = new QTimer(replyContext());
    limit->setSingleShot(true);
    limit->setTimerType(Qt::PreciseTimer);
    auto open = std::make_shared<bool>(true);
    const auto finish = [open, result, limit = QPointer<QTimer>(limit)](const QVariantMap &map) {
        TunnelConfigurations::post(replyContext(), [open, result, map, limit] {
            if (!*open)
                return;
            *open = false;
            if (limit) {
                limit->stop();
                limit->deleteLater();
            }
            result.success(map);
        });
    };
    QObject::connect(limit, &QTimer::timeout, replyContext(), [finish, statusMap] { finish(statusMap); });
    const auto askNow = [connection = QPointer<VpnConnection>(connection), finish, statusMap] {
        const auto answered = [finish, statusMap](const std::optional<QByteArray> &response) {
            finish(parseStatistics(response).value_or(statusMap));
        };
        if (!connection || connection->sendProviderMessage(TunnelProtocol::ProviderMessage::stats, answered))
            finish(statusMap);
    };
    limit->start(statsLimit);
    if (!untilHandshake)
        return askNow();
    // A provider that cannot tell when the handshake comes does not know the
    // held message: it is asked at once then, and the app keeps polling.
    const auto held = [finish, askNow](const std::optional<QByteArray> &response) {
        std::optional<QVariantMap> map = parseStatistics(response);
        if (!map)
            return askNow();
        map->insert(HostChannels::WireGuard::Stats::held, true);
        finish(*map);
    };
    if (connection->sendProviderMessage(TunnelProtocol::ProviderMessage::statsAfterHandshake, held))
        askNow();
}

void WireGuardChannel::forget(const Manager &manager, const MethodResult &result)
{
    if (!manager || !TunnelConfigurations::isWireGuard(*manager))
        return answer(result, QVariant());
    manager->setOnDemandEnabled(false);
    manager->setOnDemandRules({});
    manager->saveToPreferences([manager, result](const std::optional<SystemError> &) {
        TunnelConfigurations::post(replyContext(), [manager, result] {
            if (VpnConnection *connection = manager->connection())
                connection->stopVpnTunnel();
            manager->removeFromPreferences([result](const std::optional<SystemError> &) {
                qDebug() << "[WireGuard] tunnel configuration removed";
                answer(result, QVariant());
            });
        });
    });
}

void WireGuardChannel::answer(const MethodResult &result, const QVariant &value)
{
    // MethodResult delivers on the messenger's (main) thread.
    result.success(value);
}

void WireGuardChannel::fail(const MethodResult &result, const SystemError &error)
{
    qDebug().noquote() << "[WireGuard] connect failed:" << error.localizedDescription.left(300);
    replyError(result, error);
}

void WireGuardChannel::replyError(const MethodResult &result, const SystemError &error)
{
    // Our own files failing is not the user saying no: the app names the folder.
    if (error.domain == SystemError::fileDomain) {
        return result.error(HostChannels::WireGuard::Error::storage, error.localizedDescription,
                            QVariantMap{{HostChannels::WireGuard::Error::storageFolderKey, error.folder}});
    }
    const bool refused = error.is(SystemError::vpnDomain, SystemError::ConfigurationReadWriteFailed);
    result.error(refused ? HostChannels::WireGuard::Error::permissionDenied : HostChannels::WireGuard::Error::failed,
                 error.localizedDescription);
}
