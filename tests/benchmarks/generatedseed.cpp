/*
 * Turns the demo seed of the source tree into a larger one: it replaces the server list with
 * serverCount entries computed from their index and keeps the rest. The same count therefore gives
 * the same servers on each run. An unreadable demo seed or a failed write yields an empty path.
 */
#include "generatedseed.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <iterator>

QString writeGeneratedSeed(const QString &dir, int serverCount)
{
    QFile demo(QDir(QStringLiteral(CORVANE_SOURCE_DIR)).filePath(QStringLiteral("src/backend/seed/demo-seed.json")));
    if (!demo.open(QIODevice::ReadOnly))
        return {};
    QJsonObject seed = QJsonDocument::fromJson(demo.readAll()).object();
    const QJsonObject model = seed.value(QStringLiteral("servers")).toArray().first().toObject();
    static const char *const codes[] = {"US", "CA", "BR", "DE", "FR", "NL", "GB", "SE", "CH", "ES", "IT", "PL",
                                        "JP", "SG", "KR", "IN", "AU", "AE", "TR", "IL", "ZA", "EG", "KE", "MX"};
    constexpr int codeCount = int(std::size(codes));
    QJsonArray servers;
    for (int i = 0; i < serverCount; ++i) {
        // Starts from the demo's first server, so fields not overwritten below keep its values.
        QJsonObject entry = model;
        entry.insert(QStringLiteral("id"), i + 1);
        entry.insert(QStringLiteral("name"), QStringLiteral("Server %1").arg(i + 1));
        entry.insert(QStringLiteral("hostname"), QStringLiteral("node-%1.vpn.corvane.test").arg(i + 1));
        entry.insert(QStringLiteral("city"), QStringLiteral("City %1").arg(i % 700));
        entry.insert(QStringLiteral("country_code"), QString::fromLatin1(codes[i % codeCount]));
        entry.insert(QStringLiteral("ip"),
                     QStringLiteral("127.%1.%2.%3").arg((i >> 16) & 0xff).arg((i >> 8) & 0xff).arg((i & 0xff) | 1));
        // The remainders keep latitude within -60 to 59.99 and longitude within -170 to 169.99; i
        // = 400 gives -32 and 42.
        entry.insert(QStringLiteral("lat"), -60.0 + (i * 37 % 12000) / 100.0);
        entry.insert(QStringLiteral("lon"), -170.0 + (i * 53 % 34000) / 100.0);
        entry.insert(QStringLiteral("online"), i % 10 != 0);
        servers.append(entry);
    }
    seed.insert(QStringLiteral("servers"), servers);
    const QString path = QDir(dir).filePath(QStringLiteral("seed.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(seed).toJson(QJsonDocument::Compact)) <= 0)
        return {};
    return path;
}
