#pragma once

// The reference backend's tests share one seed: four accounts in every state,
// servers with and without WireGuard, branding, the versions on offer.

#include "apiclient.h"
#include "backendprocess.h"

#include <QtTest>

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <memory>

inline const QString Alice = QStringLiteral("alice");
inline const QString Sam = QStringLiteral("sam");       // suspended
inline const QString Eve = QStringLiteral("eve");       // expired
inline const QString Lapsed = QStringLiteral("lapsed"); // active, but its end date has passed

inline QString passwordOf(const QString &user)
{
    return user + QStringLiteral("-Pass 42");
}

inline QString keyOfSize(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    for (char &c : data)
        c = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(data.toBase64());
}

inline QString randomKey()
{
    return keyOfSize(32);
}

// Builds the seed and writes it into a temporary folder; the test classes
// derive from it.
class SeededBackendFixture : public QObject
{
protected:
    // Writes the seed; false when it could not be written.
    bool prepareSeed()
    {
        m_seed = buildSeed();
        m_seedPath = writeFile(QStringLiteral("seed.json"), QJsonDocument(m_seed).toJson());
        return m_dir.isValid() && !m_seedPath.isEmpty();
    }

    QString hashPassword(const QString &password)
    {
        BackendProcess process;
        if (!process.run({QStringLiteral("--hash-password")}, password.toUtf8() + '\n'))
            return {};
        return process.standardOutput().trimmed();
    }

    QString writeFile(const QString &name, const QByteArray &data)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(data);
        return path;
    }

    QJsonObject buildSeed()
    {
        m_key1 = randomKey();
        m_key2 = randomKey();
        m_key4 = randomKey();
        const auto user = [this](int id, const QString &name, const QString &status, const QString &expiresAt) {
            return QJsonObject{{QStringLiteral("id"), id},
                               {QStringLiteral("username"), name},
                               {QStringLiteral("password_hash"), hashPassword(passwordOf(name))},
                               {QStringLiteral("status"), status},
                               {QStringLiteral("created_at"), QStringLiteral("2024-01-02T03:04:05Z")},
                               {QStringLiteral("expires_at"), expiresAt}};
        };
        return QJsonObject{
            {QStringLiteral("users"),
             QJsonArray{user(7, Alice, QStringLiteral("active"), QStringLiteral("2099-01-01T00:00:00Z")),
                        user(8, Sam, QStringLiteral("suspended"), QStringLiteral("2099-01-01T00:00:00Z")),
                        user(9, Eve, QStringLiteral("expired"), QStringLiteral("2024-06-30T23:59:59Z")),
                        user(10, Lapsed, QStringLiteral("active"), QStringLiteral("2020-05-01T00:00:00Z"))}},
            {QStringLiteral("wireguard"),
             QJsonObject{{QStringLiteral("subnet"), QStringLiteral("10.77.0.0/24")},
                         {QStringLiteral("dns"), QJsonArray{QStringLiteral("10.77.0.1")}},
                         {QStringLiteral("mtu"), 1380},
                         {QStringLiteral("port"), 51820},
                         {QStringLiteral("persistent_keepalive"), 21}}},
            {QStringLiteral("servers"),
             QJsonArray{
                 QJsonObject{{"id", 1},
                             {"name", "Alpha"},
                             {"city", "Frankfurt"},
                             {"country_code", "de"},
                             {"ip", "127.0.0.2"},
                             {"lat", 50.11},
                             {"lon", 8.68},
                             {"online", true},
                             {"wg", true},
                             {"wg_public_key", m_key1}},
                 QJsonObject{{"id", "sg-01"},
                             {"name", "Beta"},
                             {"city", "Singapore"},
                             {"country_code", "SG"},
                             {"ip", "127.0.0.3"},
                             {"lat", 1.35},
                             {"lon", 103.82},
                             {"wg", true},
                             {"wg_public_key", m_key2},
                             {"wg_endpoint", "127.0.0.3:51999"}},
                 QJsonObject{{"id", 3},
                             {"name", "Gamma"},
                             {"city", "Toronto"},
                             {"country_code", "CA"},
                             {"ip", "127.0.0.4"},
                             {"lat", 43.65},
                             {"lon", -79.38},
                             {"wg", false}},
                 QJsonObject{{"id", 4},
                             {"name", "Delta"},
                             {"city", "Cairo"},
                             {"country_code", "EG"},
                             {"ip", "127.0.0.5"},
                             {"online", false},
                             {"wg", true},
                             {"wg_public_key", m_key4}},
             }},
            {QStringLiteral("geoip"), QJsonObject{{"country_code", "DE"}, {"lat", 50.0}, {"lon", 8.0}}},
            {QStringLiteral("branding"),
             QJsonObject{{"brand_name", "Test Brand"},
                         {"primary_color", "#FF112233"},
                         {"secondary_color", "#FF445566"},
                         {"logo_url", QJsonValue()},
                         {"support_url", "https://127.0.0.1/help"},
                         {"support_email", "help@example.test"}}},
            {QStringLiteral("version"),
             QJsonObject{{"macos",
                          QJsonObject{{"latest_build", 12},
                                      {"latest_version", "1.2.0"},
                                      {"url", "https://127.0.0.1/corvane-1.2.0.dmg"},
                                      {"notes", "Fixes."},
                                      {"required", true}}}}},
        };
    }

    QTemporaryDir m_dir;
    QJsonObject m_seed;
    QString m_seedPath;
    QString m_key1, m_key2, m_key4;
};
