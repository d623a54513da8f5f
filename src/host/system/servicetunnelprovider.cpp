#include "servicetunnelprovider.h"

#include "shareddefaults.h"
#include "tunnelprotocol.h"

#include <QDateTime>
#include <QDebug>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonArray>
#include <QUuid>

#include <chrono>
#include <utility>

namespace {

namespace Key = TunnelProtocol::Key;
namespace Method = TunnelProtocol::Method;
namespace Configuration = TunnelProtocol::Configuration;
namespace ProviderMessage = TunnelProtocol::ProviderMessage;
// The user's wish, recorded by the host; and what the service enforces.
const QString killSwitchWish = QStringLiteral("vpnKillSwitch");
const QString killSwitchEnforced = QStringLiteral("vpnKillSwitchEnforced");
// Longer than the app takes from the stop to the next start of a switch.
constexpr std::chrono::milliseconds killSwitchHold{3000};
// How long a service that went away has to come back with the tunnel.
constexpr std::chrono::milliseconds reattachStep{250};
constexpr int reattachAttempts = 40;

QString refusalText(const std::optional<QJsonObject> &reply)
{
    if (!reply)
        return QStringLiteral("The tunnel service did not answer.");
    return QStringLiteral("The tunnel service could not start the tunnel: %1")
        .arg(reply->value(Key::message).toString().left(300));
}

QString joined(const QStringList &items)
{
    return items.join(QLatin1Char(','));
}

} // namespace

ServiceTunnelProvider::ServiceTunnelProvider(WireGuardProviderConfiguration configuration, QString socketPath,
                                             QString sharedDefaultsDirectory, QObject *parent)
    : TunnelProvider(parent)
    , m_configuration(std::move(configuration))
    , m_sharedDefaultsDirectory(std::move(sharedDefaultsDirectory))
    , m_tunnelName(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_client(std::move(socketPath))
{
    connect(&m_client, &TunnelServiceClient::connectionLost, this, &ServiceTunnelProvider::onConnectionLost);
    connect(&m_client, &TunnelServiceClient::eventReceived, this, &ServiceTunnelProvider::onEvent);
    m_reattach.setInterval(reattachStep);
    connect(&m_reattach, &QTimer::timeout, this, &ServiceTunnelProvider::tryReattach);
    m_holdLimit.setSingleShot(true);
    m_holdLimit.setInterval(handshakeHold);
    connect(&m_holdLimit, &QTimer::timeout, this, [this] { answerHeld(std::nullopt); });
}

void ServiceTunnelProvider::adopt(const QString &tunnelName, bool killSwitch)
{
    m_tunnelName = tunnelName;
    m_state = State::Running;
    m_handshakeSeen = true; // the former run recorded it
    m_client.connectToService();
    writeShared(killSwitchEnforced, killSwitch);
    qDebug().noquote() << "[Tunnel] took over the running tunnel" << tunnelName
                       << (killSwitch ? "with the kill switch" : "");
}

QJsonObject ServiceTunnelProvider::requestConfiguration(const WireGuardProviderConfiguration &configuration)
{
    const QHostAddress host(configuration.endpointHost);
    const QString hostText = host.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(host.toString())
        : configuration.endpointHost;
    QJsonObject map{
        {Configuration::protocol, Configuration::wireGuard},
        {Configuration::privateKey, QString::fromLatin1(configuration.privateKey.toBase64())},
        {Configuration::peerPublicKey, QString::fromLatin1(configuration.peerPublicKey.toBase64())},
        {Configuration::endpoint, QStringLiteral("%1:%2").arg(hostText).arg(configuration.endpointPort)},
        {Configuration::address, joined(configuration.addresses)},
        {Configuration::allowedIps, joined(configuration.allowedIps)},
        {Configuration::dns, joined(configuration.dns)},
        {Configuration::keepalive, QString::number(configuration.persistentKeepalive)},
    };
    if (configuration.mtu > 0)
        map.insert(Configuration::mtu, QString::number(configuration.mtu));
    return map;
}

void ServiceTunnelProvider::startTunnel(const QVariantMap &options, StartCompletion completion)
{
    Q_UNUSED(options)
    m_state = State::Starting;
    qDebug().noquote() << "[Tunnel] asking the tunnel service for a WireGuard tunnel to"
                       << QStringLiteral("%1:%2").arg(m_configuration.endpointHost).arg(m_configuration.endpointPort);
    if (!QHostAddress(m_configuration.endpointHost).isNull()) {
        sendStart(std::move(completion));
        return;
    }
    // The service takes addresses only: names are resolved here, as the user.
    QHostInfo::lookupHost(m_configuration.endpointHost, this, [this, completion](const QHostInfo &info) {
        if (m_state != State::Starting)
            return;
        if (info.addresses().isEmpty()) {
            m_state = State::Stopped;
            completion(SystemError::vpn(SystemError::ConnectionFailed,
                                        QStringLiteral("The server name %1 could not be resolved.")
                                            .arg(m_configuration.endpointHost.left(200))));
            return;
        }
        m_configuration.endpointHost = info.addresses().constFirst().toString();
        sendStart(completion);
    });
}

void ServiceTunnelProvider::sendStart(StartCompletion completion)
{
    m_client.connectToService();
    const bool killSwitch =
        SharedDefaults(m_sharedDefaultsDirectory, m_configuration.groupIdentifier).boolValue(killSwitchWish);
    const QJsonObject request{{Key::method, Method::start},
                              {Key::tunnel, m_tunnelName},
                              {Key::configuration, requestConfiguration(m_configuration)},
                              {Key::killSwitch, killSwitch}};
    m_client.request(
        request, TunnelServiceClient::startLimit, [this, completion](const std::optional<QJsonObject> &reply) {
            if (m_state != State::Starting)
                return;
            if (!reply || !reply->value(Key::ok).toBool()) {
                m_state = State::Stopped;
                const QString text = refusalText(reply);
                qDebug().noquote() << "[Tunnel]" << text;
                m_client.close();
                completion(SystemError::vpn(SystemError::ConnectionFailed, text));
                return;
            }
            m_state = State::Running;
            const bool enforced = reply->value(Key::killSwitch).toBool();
            qDebug().noquote() << "[Tunnel] the tunnel service brought up" << reply->value(Key::interface).toString()
                               << (enforced ? "with the kill switch" : "");
            writeShared(killSwitchEnforced, enforced);
            writeShared(QStringLiteral("connectionUpdate"), QDateTime::currentMSecsSinceEpoch());
            completion(std::nullopt);
        });
}

void ServiceTunnelProvider::stopTunnel(StopCompletion completion)
{
    // A service that went away may be back with the tunnel: ask it anyway.
    if (!m_client.isConnected() && m_state == State::Running)
        m_client.connectToService();
    m_reattach.stop();
    const bool wasConnected = m_client.isConnected();
    m_state = State::Stopping;
    answerHeld(std::nullopt);
    if (!wasConnected) {
        m_state = State::Stopped;
        QMetaObject::invokeMethod(
            this, [completion] { completion(); }, Qt::QueuedConnection);
        return;
    }
    QJsonObject request{{Key::method, Method::stop}, {Key::tunnel, m_tunnelName}};
    // A server switch, a reconnect and a recovery stop, then start: the kill
    // switch stays for the start that follows, and goes soon without one.
    if (SharedDefaults(m_sharedDefaultsDirectory, m_configuration.groupIdentifier).boolValue(killSwitchEnforced))
        request.insert(Key::holdKillSwitchMs, qint64(killSwitchHold.count()));
    m_client.request(request, TunnelServiceClient::defaultLimit,
                     [this, completion](const std::optional<QJsonObject> &reply) {
                         if (reply && !reply->value(Key::ok).toBool())
                             qDebug().noquote() << "[Tunnel] the tunnel service did not undo everything:"
                                                << reply->value(Key::message).toString().left(300);
                         m_state = State::Stopped;
                         writeShared(killSwitchEnforced, false);
                         // Queued: closing from inside the socket's own signal is not safe.
                         QMetaObject::invokeMethod(
                             this, [this] { m_client.close(); }, Qt::QueuedConnection);
                         writeShared(QStringLiteral("connectionUpdate"), QDateTime::currentMSecsSinceEpoch());
                         qDebug() << "[Tunnel] the WireGuard tunnel stopped";
                         completion();
                     });
}

void ServiceTunnelProvider::handleAppMessage(const QByteArray &message, VpnConnection::ResponseHandler handler)
{
    if ((message != ProviderMessage::stats && message != ProviderMessage::statsAfterHandshake)
        || m_state != State::Running) {
        handler(std::nullopt);
        return;
    }
    if (message == ProviderMessage::stats || m_handshakeSeen)
        return askStats(std::move(handler));
    m_held.append(std::move(handler));
    if (!m_holdLimit.isActive())
        m_holdLimit.start();
}

void ServiceTunnelProvider::askStats(VpnConnection::ResponseHandler handler)
{
    const QJsonObject request{{Key::method, Method::providerMessage},
                              {Key::tunnel, m_tunnelName},
                              {Key::message, QString::fromLatin1(ProviderMessage::stats)}};
    m_client.request(request, TunnelServiceClient::defaultLimit,
                     [this, handler](const std::optional<QJsonObject> &reply) {
                         const QJsonValue text = reply ? reply->value(Key::reply) : QJsonValue();
                         if (!text.isString()) {
                             handler(std::nullopt);
                             return;
                         }
                         const QByteArray answer = text.toString().toLatin1();
                         noteHandshake(answer);
                         handler(answer);
                     });
}

void ServiceTunnelProvider::noteHandshake(const QByteArray &answer)
{
    if (m_handshakeSeen || ProviderMessage::handshakeSecondsOf(answer) <= 0)
        return;
    m_handshakeSeen = true;
    writeShared(QStringLiteral("connected_on"), QDateTime::currentMSecsSinceEpoch());
}

void ServiceTunnelProvider::answerHeld(const std::optional<QByteArray> &answer)
{
    m_holdLimit.stop();
    const QList<VpnConnection::ResponseHandler> held = std::exchange(m_held, {});
    for (const VpnConnection::ResponseHandler &handler : held) {
        if (answer)
            handler(answer);
        else if (m_state == State::Running)
            askStats(handler);
        else
            handler(std::nullopt);
    }
}

void ServiceTunnelProvider::onConnectionLost()
{
    if (m_state != State::Running)
        return;
    qDebug() << "[Tunnel] the tunnel service went away; waiting for it to come back with the tunnel";
    m_reattachAttempts = 0;
    m_reattach.start();
    Q_EMIT reassertingChanged(true);
}

void ServiceTunnelProvider::tryReattach()
{
    if (m_state != State::Running) {
        m_reattach.stop();
        return;
    }
    const auto listed = TunnelServiceClient::ask(m_client.socketPath(), {{Key::method, Method::list}}, reattachStep);
    bool ours = false;
    for (const QJsonValue &entry : listed ? listed->value(Key::tunnels).toArray() : QJsonArray()) {
        const QJsonObject tunnel = entry.toObject();
        ours = ours || (tunnel.value(Key::tunnel).toString() == m_tunnelName && tunnel.value(Key::up).toBool());
    }
    if (ours) {
        m_reattach.stop();
        m_client.connectToService();
        qDebug() << "[Tunnel] the tunnel service is back with the tunnel";
        Q_EMIT reassertingChanged(false);
        return;
    }
    if (!listed && ++m_reattachAttempts < reattachAttempts)
        return;
    m_reattach.stop();
    m_state = State::Stopped;
    answerHeld(std::nullopt);
    writeShared(killSwitchEnforced, false);
    qDebug() << "[Tunnel] the tunnel service did not come back with the tunnel; the tunnel is down";
    Q_EMIT tunnelCancelled(
        SystemError::vpn(SystemError::ConnectionFailed, QStringLiteral("The tunnel service stopped the tunnel.")));
}

void ServiceTunnelProvider::onEvent(const QJsonObject &event)
{
    if (m_state != State::Running || event.value(Key::tunnel).toString() != m_tunnelName)
        return;
    const QString kind = event.value(Key::event).toString();
    if (kind == TunnelProtocol::Event::handshake) {
        const QByteArray answer = event.value(Key::stats).toString().toLatin1();
        if (ProviderMessage::handshakeSecondsOf(answer) <= 0)
            return;
        qDebug() << "[Tunnel] the tunnel service saw the first handshake";
        noteHandshake(answer);
        answerHeld(answer);
        return;
    }
    if (kind != TunnelProtocol::Event::dropped)
        return;
    m_state = State::Stopped;
    answerHeld(std::nullopt);
    // The service keeps the kill switch of a dropped tunnel until it is
    // stopped or replaced (the next start, or a disconnect while down).
    const bool held =
        SharedDefaults(m_sharedDefaultsDirectory, m_configuration.groupIdentifier).boolValue(killSwitchEnforced);
    if (held && m_onHeld)
        m_onHeld(m_tunnelName);
    qDebug() << "[Tunnel] the WireGuard device ended; the tunnel is down" << (held ? "and the kill switch holds" : "");
    Q_EMIT tunnelCancelled(
        SystemError::vpn(SystemError::ConnectionFailed, QStringLiteral("The WireGuard tunnel ended unexpectedly.")));
}

void ServiceTunnelProvider::writeShared(const QString &key, const QVariant &value)
{
    SharedDefaults(m_sharedDefaultsDirectory, m_configuration.groupIdentifier).setValue(key, value);
}
