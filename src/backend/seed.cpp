#include "seed.h"

#include "passwordhasher.h"
#include "wireguardkey.h"

#include <QFile>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Room for a catalogue of 100,000 servers (the benchmarks' largest).
constexpr qint64 MaxSeedBytes = 64 * 1024 * 1024;

bool readDate(const QJsonObject &object, const QString &key, QDateTime *out, QString *error, const QString &owner)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    const QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!parsed.isValid()) {
        *error = QStringLiteral("%1: \"%2\" is not an ISO-8601 date-time").arg(owner, key);
        return false;
    }
    *out = parsed.toUTC();
    return true;
}

bool readInt(const QJsonObject &object, const QString &key, int low, int high, int *out, QString *error,
             const QString &owner)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || number != std::floor(number) || number < low || number > high) {
        *error = QStringLiteral("%1: \"%2\" must be a whole number from %3 to %4").arg(owner, key).arg(low).arg(high);
        return false;
    }
    *out = int(number);
    return true;
}

} // namespace

QString Seed::defaultPath()
{
    return QStringLiteral(CORVANE_BACKEND_DEFAULT_SEED);
}

QString Seed::idText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().trimmed();
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::isfinite(number) && number == std::floor(number) && std::abs(number) < 9.0e15)
            return QString::number(qint64(number));
    }
    return {};
}

const SeedServer *Seed::findServer(const QString &id) const
{
    const auto it =
        std::find_if(servers.begin(), servers.end(), [&](const SeedServer &server) { return server.id == id; });
    return it == servers.end() ? nullptr : &*it;
}

Result<Seed> Seed::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failed(QStringLiteral("cannot read seed %1: %2").arg(path, file.errorString()));
    if (file.size() > MaxSeedBytes)
        return Failed(QStringLiteral("seed %1 is larger than %2 bytes").arg(path).arg(MaxSeedBytes));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Failed(QStringLiteral("seed %1 is not valid JSON: %2 at offset %3")
                          .arg(path, parseError.errorString())
                          .arg(parseError.offset));
    if (!document.isObject())
        return Failed(QStringLiteral("seed %1 must hold a JSON object").arg(path));
    return fromJson(document.object());
}

Result<Seed> Seed::fromJson(const QJsonObject &root)
{
    Seed seed;
    // The readers below name what is wrong here; the first one to fail ends the reading.
    QString error;
    if (!readUsers(root.value(QLatin1String("users")), &seed, &error)
        || !readWireGuard(root.value(QLatin1String("wireguard")), &seed, &error)
        || !readServers(root.value(QLatin1String("servers")), &seed, &error)
        || !readDemo(root.value(QLatin1String("demo")), &seed, &error))
        return Failed(error);

    const auto objectOrEmpty = [&](const char *key, QJsonObject *out) {
        const QJsonValue value = root.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return true;
        if (!value.isObject()) {
            error = QStringLiteral("\"%1\" must be an object").arg(QLatin1String(key));
            return false;
        }
        *out = value.toObject();
        return true;
    };
    if (!objectOrEmpty("geoip", &seed.geoip) || !objectOrEmpty("branding", &seed.branding)
        || !objectOrEmpty("version", &seed.versions) || !objectOrEmpty("update_offer", &seed.updateOffer))
        return Failed(error);
    for (auto it = seed.versions.constBegin(); it != seed.versions.constEnd(); ++it) {
        if (!it.value().isObject())
            return Failed(QStringLiteral("version \"%1\" must be an object").arg(it.key()));
    }

    const QJsonValue locations = root.value(QLatin1String("locations"));
    if (locations.isArray()) {
        seed.locations = locations.toArray();
    } else if (locations.isUndefined() || locations.isNull()) {
        seed.locations = locationsFromServers(seed.servers);
    } else {
        return Failed(QStringLiteral("\"locations\" must be an array"));
    }
    return seed;
}

bool Seed::readUsers(const QJsonValue &value, Seed *seed, QString *error)
{
    if (!value.isArray()) {
        *error = QStringLiteral("\"users\" must be an array");
        return false;
    }
    QSet<QString> names;
    const QJsonArray users = value.toArray();
    for (qsizetype i = 0; i < users.size(); ++i) {
        const QString owner = QStringLiteral("users[%1]").arg(i);
        if (!users.at(i).isObject()) {
            *error = owner + QStringLiteral(" must be an object");
            return false;
        }
        const QJsonObject object = users.at(i).toObject();
        SeedUser user;
        user.id = object.value(QLatin1String("id")).toInteger(i + 1);
        user.username = object.value(QLatin1String("username")).toString();
        user.passwordHash = object.value(QLatin1String("password_hash")).toString();
        user.status = object.value(QLatin1String("status")).toString(QStringLiteral("active"));
        if (user.username.isEmpty()) {
            *error = owner + QStringLiteral(": \"username\" is missing");
            return false;
        }
        if (names.contains(user.username)) {
            *error = owner + QStringLiteral(": duplicate user name \"%1\"").arg(user.username);
            return false;
        }
        if (!PasswordHasher::isWellFormed(user.passwordHash)) {
            *error = owner + QStringLiteral(": \"password_hash\" must be a hash made by --hash-password");
            return false;
        }
        if (!readDate(object, QStringLiteral("created_at"), &user.createdAt, error, owner)
            || !readDate(object, QStringLiteral("expires_at"), &user.expiresAt, error, owner))
            return false;
        names.insert(user.username);
        seed->users.append(user);
    }
    return true;
}

bool Seed::readServers(const QJsonValue &value, Seed *seed, QString *error)
{
    if (!value.isArray()) {
        *error = QStringLiteral("\"servers\" must be an array");
        return false;
    }
    QSet<QString> ids;
    const QJsonArray servers = value.toArray();
    for (qsizetype i = 0; i < servers.size(); ++i) {
        const QString owner = QStringLiteral("servers[%1]").arg(i);
        if (!servers.at(i).isObject()) {
            *error = owner + QStringLiteral(" must be an object");
            return false;
        }
        const QJsonObject object = servers.at(i).toObject();
        SeedServer server;
        server.id = idText(object.value(QLatin1String("id")));
        if (server.id.isEmpty() || ids.contains(server.id)) {
            *error = owner + QStringLiteral(": \"id\" must be a unique whole number or text");
            return false;
        }
        server.online = object.value(QLatin1String("online")) != QJsonValue(false);
        server.supportsWireGuard = object.value(QLatin1String("wg")) == QJsonValue(true);
        server.ip = object.value(QLatin1String("ip")).toString();
        server.wgPublicKey = object.value(QLatin1String("wg_public_key")).toString();
        server.wgEndpoint = object.value(QLatin1String("wg_endpoint")).toString();
        if (server.wgEndpoint.isEmpty() && !server.ip.isEmpty())
            server.wgEndpoint = server.ip + QLatin1Char(':') + QString::number(seed->wireGuard.port);
        if (server.supportsWireGuard && (!WireGuardKey::isValid(server.wgPublicKey) || server.wgEndpoint.isEmpty())) {
            *error = owner
                + QStringLiteral(": a WireGuard server needs a valid \"wg_public_key\" and an "
                                 "\"ip\" or \"wg_endpoint\"");
            return false;
        }
        // Keys starting with "wg_" are the backend's own; the rest is served as is.
        QJsonObject entry = object;
        for (const QString &key : object.keys()) {
            if (key.startsWith(QLatin1String("wg_")))
                entry.remove(key);
        }
        server.publicEntry = entry;
        ids.insert(server.id);
        seed->servers.append(server);
    }
    return true;
}

bool Seed::readWireGuard(const QJsonValue &value, Seed *seed, QString *error)
{
    WireGuardSettings &settings = seed->wireGuard;
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isObject()) {
        *error = QStringLiteral("\"wireguard\" must be an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    const QString owner = QStringLiteral("wireguard");
    if (!readInt(object, QStringLiteral("mtu"), 576, 9000, &settings.mtu, error, owner)
        || !readInt(object, QStringLiteral("port"), 1, 65535, &settings.port, error, owner)
        || !readInt(object, QStringLiteral("persistent_keepalive"), 0, 3600, &settings.persistentKeepalive, error,
                    owner))
        return false;
    for (const QJsonValue &dns : object.value(QLatin1String("dns")).toArray())
        settings.dns.append(dns.toString());
    if (object.contains(QLatin1String("subnet"))) {
        const auto subnet = QHostAddress::parseSubnet(object.value(QLatin1String("subnet")).toString());
        if (subnet.first.protocol() != QAbstractSocket::IPv4Protocol || subnet.second < 8 || subnet.second > 30) {
            *error = QStringLiteral("wireguard: \"subnet\" must be an IPv4 subnet from /8 to /30");
            return false;
        }
        settings.subnet = subnet;
    }
    return true;
}

bool Seed::readDemo(const QJsonValue &value, Seed *seed, QString *error)
{
    if (value.isUndefined() || value.isNull())
        return true;
    const QJsonObject object = value.toObject();
    DemoHint hint{object.value(QLatin1String("username")).toString(),
                  object.value(QLatin1String("password")).toString()};
    if (hint.username.isEmpty() || hint.password.isEmpty()) {
        *error = QStringLiteral("\"demo\" needs \"username\" and \"password\"");
        return false;
    }
    seed->demo = hint;
    return true;
}

QJsonArray Seed::locationsFromServers(const QList<SeedServer> &servers)
{
    QJsonArray locations;
    for (const SeedServer &server : servers) {
        const QJsonValue lat = server.publicEntry.value(QLatin1String("lat"));
        const QJsonValue lon = server.publicEntry.value(QLatin1String("lon"));
        if (!lat.isDouble() || !lon.isDouble())
            continue;
        locations.append(QJsonObject{
            {QStringLiteral("city"), server.publicEntry.value(QLatin1String("city"))},
            {QStringLiteral("country_code"),
             server.publicEntry.value(QLatin1String("country_code")).toString().toUpper()},
            {QStringLiteral("lat"), lat},
            {QStringLiteral("lon"), lon},
        });
    }
    return locations;
}

Result<> Seed::offerUpdate(bool required)
{
    if (updateOffer.isEmpty())
        return Failed(QStringLiteral("the seed has no \"update_offer\""));
    QJsonObject release = updateOffer;
    release.insert(QStringLiteral("required"), required);
    for (auto it = versions.begin(); it != versions.end(); ++it)
        it.value() = release;
    return {};
}
