#pragma once

#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "result.h"

#include <optional>

// The backend's data, read once at start from a seed JSON file.
struct SeedUser
{
    qint64 id = 0;
    QString username;
    QString passwordHash; // PasswordHasher form; never a clear password
    QString status;       // "active", "suspended", "expired"
    QDateTime createdAt;  // invalid when not given
    QDateTime expiresAt;  // invalid when not given
};

struct SeedServer
{
    QString id;              // text form of the seed's id (number or string)
    QJsonObject publicEntry; // what GET /vpn/servers shows
    bool online = true;
    bool supportsWireGuard = false;
    QString wgPublicKey;
    QString wgEndpoint; // host:port
    QString ip;
};

struct WireGuardSettings
{
    QStringList dns;
    int mtu = 1420;
    int port = 51820;
    int persistentKeepalive = 25;
    QPair<QHostAddress, int> subnet{QHostAddress(QStringLiteral("10.66.0.0")), 16};
    // A real peer serves the sessions: each one's device key and address is
    // printed ("wg client: KEY ADDRESS/32") for whoever runs that peer.
    bool announceClients = false;
};

// The demo account shown on the start-up line; the users list holds only its hash.
struct DemoHint
{
    QString username;
    QString password;
};

class Seed
{
public:
    static Result<Seed> load(const QString &path);
    static Result<Seed> fromJson(const QJsonObject &root);

    // The seed that ships with the sources (demo data).
    static QString defaultPath();
    // Text form of a server id: whole JSON numbers and trimmed texts name the
    // same server ("42" and 42); anything else gives an empty text.
    static QString idText(const QJsonValue &value);

    const SeedServer *findServer(const QString &id) const;
    // Every platform's release becomes the seed's update offer, marked
    // required or not. Fails when the seed has no offer.
    Result<> offerUpdate(bool required);

    QList<SeedUser> users;
    QList<SeedServer> servers;
    WireGuardSettings wireGuard;
    std::optional<DemoHint> demo;
    QJsonObject geoip;
    QJsonObject branding;
    QJsonObject versions;    // platform name -> UpdateInfo object
    QJsonObject updateOffer; // a newer release, served with --offer-update
    QJsonArray locations;    // public server locations

private:
    static bool readUsers(const QJsonValue &value, Seed *seed, QString *error);
    static bool readServers(const QJsonValue &value, Seed *seed, QString *error);
    static bool readWireGuard(const QJsonValue &value, Seed *seed, QString *error);
    static bool readDemo(const QJsonValue &value, Seed *seed, QString *error);
    static QJsonArray locationsFromServers(const QList<SeedServer> &servers);
};
