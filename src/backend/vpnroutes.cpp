#include "vpnroutes.h"

#include "apireply.h"
#include "bearerguard.h"
#include "jsonbody.h"
#include "routetable.h"
#include "seed.h"
#include "tunneladdresspool.h"
#include "userstore.h"
#include "wireguardkey.h"

#include <QDebug>
#include <QJsonArray>
#include <QTextStream>
#include <QJsonObject>
#include <QRandomGenerator>

namespace {

constexpr int OpenVpnPort = 1194;

QString randomText(int words)
{
    QList<quint32> data(words);
    QRandomGenerator::system()->fillRange(data.data(), words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(data.constData()), words * int(sizeof(quint32)))
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QHttpServerResponse ok()
{
    return QHttpServerResponse(QJsonObject{{QStringLiteral("ok"), true}});
}

} // namespace

VpnRoutes::VpnRoutes(const Seed &seed, TunnelAddressPool &addresses, const BearerGuard &guard)
    : m_seed(seed)
    , m_addresses(addresses)
    , m_guard(guard)
{}

void VpnRoutes::install(RouteTable *table)
{
    using Method = RouteTable::Method;

    table->add(Method::Get, QStringLiteral("/vpn/servers"),
               m_guard.protect([this](const QHttpServerRequest &, const SeedUser &) {
                   QJsonArray servers;
                   for (const SeedServer &server : m_seed.servers)
                       servers.append(server.publicEntry);
                   return QHttpServerResponse(QJsonObject{{QStringLiteral("servers"), servers}});
               }));

    table->add(Method::Get, QStringLiteral("/vpn/geoip"),
               m_guard.protect(
                   [this](const QHttpServerRequest &, const SeedUser &) { return QHttpServerResponse(m_seed.geoip); }));

    // The POST handlers share one shape: a valid JSON body, then the work.
    const auto withBody = [this](auto work) {
        return m_guard.protect([work](const QHttpServerRequest &request, const SeedUser &user) {
            const JsonBody body = JsonBody::read(request);
            return body.isValid() ? work(body, user) : body.errorReply();
        });
    };
    table->add(Method::Post, QStringLiteral("/vpn/wg/connect"),
               withBody([this](const JsonBody &body, const SeedUser &user) { return wireGuardConnect(body, user); }));
    table->add(Method::Post, QStringLiteral("/vpn/wg/disconnect"),
               withBody([this](const JsonBody &body, const SeedUser &) { return wireGuardDisconnect(body); }));
    table->add(Method::Post, QStringLiteral("/vpn/connect"),
               withBody([this](const JsonBody &body, const SeedUser &user) { return openVpnConnect(body, user); }));
    table->add(Method::Post, QStringLiteral("/vpn/disconnect"),
               withBody([](const JsonBody &, const SeedUser &) { return ok(); }));
}

QHttpServerResponse VpnRoutes::wireGuardConnect(const JsonBody &body, const SeedUser &user)
{
    const QJsonValue publicKey = body.value(QStringLiteral("public_key"));
    if (!WireGuardKey::isValid(publicKey.toString()))
        return ApiReply::error(ApiReply::Status::BadRequest,
                               QStringLiteral("\"public_key\" must be a WireGuard public key "
                                              "(32 bytes, Base64)."));
    if (!body.optionalTexts({QLatin1String("device_id"), QLatin1String("device_name"), QLatin1String("client")}))
        return ApiReply::error(ApiReply::Status::BadRequest,
                               QStringLiteral("\"device_id\", \"device_name\" and \"client\" "
                                              "must be texts."));
    QString error;
    const SeedServer *server = serverFor(body, &error);
    if (!server)
        return ApiReply::error(ApiReply::Status::BadRequest, error);
    if (!server->supportsWireGuard)
        return ApiReply::error(ApiReply::Status::BadRequest, QStringLiteral("This server does not offer WireGuard."));
    if (const QString refusal = accountRefusal(user); !refusal.isEmpty())
        return ApiReply::error(ApiReply::Status::Forbidden, refusal);
    if (!server->online)
        return ApiReply::error(ApiReply::Status::Conflict, QStringLiteral("This server is offline."));

    const auto address = m_addresses.addressFor(publicKey.toString());
    if (!address)
        return ApiReply::error(ApiReply::Status::ServiceUnavailable,
                               QStringLiteral("No tunnel address is free. Please try again later."));
    // The client tag and device name are the caller's own texts: quoted, so
    // they cannot pass for further log lines.
    {
        QDebug line = qDebug().noquote();
        line << "[VPN] WireGuard session for" << user.username << "on server" << server->id << "at"
             << address->toString() << "client";
        line.quote() << body.value(QStringLiteral("client")).toString();
        line.noquote() << "device";
        line.quote() << body.value(QStringLiteral("device_name")).toString();
    }

    const WireGuardSettings &wg = m_seed.wireGuard;
    if (wg.announceClients) {
        // A public key and an address: nothing secret.
        QTextStream(stdout) << "wg client: " << publicKey.toString() << ' ' << address->toString() << "/32" << Qt::endl;
    }
    return QHttpServerResponse(QJsonObject{
        {QStringLiteral("interface"),
         QJsonObject{
             {QStringLiteral("address"), address->toString() + QStringLiteral("/32")},
             {QStringLiteral("dns"), QJsonArray::fromStringList(wg.dns)},
             {QStringLiteral("mtu"), wg.mtu},
         }},
        {QStringLiteral("peer"),
         QJsonObject{
             {QStringLiteral("public_key"), server->wgPublicKey},
             {QStringLiteral("endpoint"), server->wgEndpoint},
             {QStringLiteral("allowed_ips"), QJsonArray{QStringLiteral("0.0.0.0/0"), QStringLiteral("::/0")}},
             {QStringLiteral("persistent_keepalive"), wg.persistentKeepalive},
         }},
    });
}

QHttpServerResponse VpnRoutes::wireGuardDisconnect(const JsonBody &body) const
{
    // Ending a session is idempotent: the client also calls it while cleaning up.
    if (Seed::idText(body.value(QStringLiteral("server_id"))).isEmpty())
        return ApiReply::error(ApiReply::Status::BadRequest,
                               QStringLiteral("\"server_id\" must be a number or a text."));
    if (!WireGuardKey::isValid(body.value(QStringLiteral("public_key")).toString()))
        return ApiReply::error(ApiReply::Status::BadRequest,
                               QStringLiteral("\"public_key\" must be a WireGuard public key "
                                              "(32 bytes, Base64)."));
    qDebug() << "[VPN] WireGuard session closed on server" << Seed::idText(body.value(QStringLiteral("server_id")));
    return ok();
}

QHttpServerResponse VpnRoutes::openVpnConnect(const JsonBody &body, const SeedUser &user) const
{
    const QString protocol = body.value(QStringLiteral("protocol")).toString();
    const bool typesOk =
        body.optionalTexts({QLatin1String("protocol"), QLatin1String("wg_skip"), QLatin1String("client")});
    if (!typesOk || (!protocol.isEmpty() && protocol != QLatin1String("openvpn")))
        return ApiReply::error(ApiReply::Status::BadRequest,
                               QStringLiteral("\"protocol\" must be \"openvpn\"; \"wg_skip\" and "
                                              "\"client\" must be texts."));
    QString error;
    const SeedServer *server = serverFor(body, &error);
    if (!server)
        return ApiReply::error(ApiReply::Status::BadRequest, error);
    if (const QString refusal = accountRefusal(user); !refusal.isEmpty())
        return ApiReply::error(ApiReply::Status::Forbidden, refusal);
    if (!server->online)
        return ApiReply::error(ApiReply::Status::Conflict, QStringLiteral("This server is offline."));

    // One-off credentials for this profile; the account password never goes into it.
    const QString username = QStringLiteral("ovpn-%1-%2").arg(user.id).arg(randomText(2));
    const QString password = randomText(6);
    const QString host =
        server->ip.isEmpty() ? server->publicEntry.value(QLatin1String("hostname")).toString() : server->ip;
    const QString config = QStringLiteral("client\n"
                                          "dev tun\n"
                                          "proto udp\n"
                                          "remote %1 %2\n"
                                          "nobind\n"
                                          "persist-key\n"
                                          "persist-tun\n"
                                          "auth-user-pass\n"
                                          "remote-cert-tls server\n"
                                          "verb 3\n")
                               .arg(host)
                               .arg(OpenVpnPort);
    return QHttpServerResponse(QJsonObject{
        {QStringLiteral("openvpn_config"),
         QJsonObject{
             {QStringLiteral("config"), config},
             {QStringLiteral("username"), username},
             {QStringLiteral("password"), password},
         }},
        {QStringLiteral("username"), username},
        {QStringLiteral("password"), password},
    });
}

const SeedServer *VpnRoutes::serverFor(const JsonBody &body, QString *error) const
{
    const QString id = Seed::idText(body.value(QStringLiteral("server_id")));
    if (id.isEmpty()) {
        *error = QStringLiteral("\"server_id\" must be a number or a text.");
        return nullptr;
    }
    if (const SeedServer *server = m_seed.findServer(id))
        return server;
    *error = QStringLiteral("Unknown server.");
    return nullptr;
}

QString VpnRoutes::accountRefusal(const SeedUser &user)
{
    const QString status = UserStore::effectiveStatus(user, QDateTime::currentDateTimeUtc());
    if (status == QLatin1String("active"))
        return {};
    if (status == QLatin1String("suspended"))
        return QStringLiteral("Your account is suspended.");
    if (status == QLatin1String("expired"))
        return QStringLiteral("Your account has expired.");
    return QStringLiteral("Your account is not active.");
}
