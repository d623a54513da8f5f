#include "models/vpnserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QTest>

using namespace Corvane;

namespace {

QJsonValue json(const char *text)
{
    // Wrapped in an array so scalars parse as well.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    Q_ASSERT(document.isArray());
    return document.array().first();
}

VpnServer frankfurt()
{
    VpnServer server;
    server.id = QStringLiteral("7");
    server.name = QStringLiteral("Frankfurt #1");
    server.country = QStringLiteral("Germany");
    server.countryCode = QStringLiteral("DE");
    server.city = QStringLiteral("Frankfurt");
    server.ip = QStringLiteral("127.0.0.7");
    server.region = ServerRegion::europe;
    server.lat = 50.11;
    server.lon = 8.68;
    server.supportsWireGuard = true;
    return server;
}

} // namespace

// Readable failure messages for QCOMPARE.
char *toString(const VpnServer &server)
{
    QJsonObject object = server.toJson();
    object.insert("latency", server.latency);
    object.insert("online", server.online);
    return qstrdup(QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
}

class TestVpnServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("read");
        QTest::addColumn<VpnServer>("expected");

        VpnServer minimal;
        minimal.id = QStringLiteral("1");
        minimal.name = QStringLiteral("One");

        QTest::newRow("not an object") << QByteArray(R"(["id", "name"])") << false << VpnServer();
        QTest::newRow("text") << QByteArray(R"("server")") << false << VpnServer();
        QTest::newRow("no id") << QByteArray(R"({"name": "One"})") << false << VpnServer();
        QTest::newRow("empty name") << QByteArray(R"({"id": "1", "name": ""})") << false << VpnServer();
        QTest::newRow("minimal") << QByteArray(R"({"id": "1", "name": "One"})") << true << minimal;
        QTest::newRow("numeric id") << QByteArray(R"({"id": 1, "name": "One"})") << true << minimal;
        QTest::newRow("unknown region is europe")
            << QByteArray(R"({"id": "1", "name": "One", "region": "atlantis"})") << true << minimal;
        QTest::newRow("region is case-sensitive")
            << QByteArray(R"({"id": "1", "name": "One", "region": "Asia"})") << true << minimal;

        VpnServer asia = minimal;
        asia.region = ServerRegion::asia;
        QTest::newRow("region") << QByteArray(R"({"id": "1", "name": "One", "region": "asia"})") << true << asia;
        VpnServer middleEast = minimal;
        middleEast.region = ServerRegion::middleEast;
        QTest::newRow("camel-case region")
            << QByteArray(R"({"id": "1", "name": "One", "region": "middleEast"})") << true << middleEast;

        QTest::newRow("text coordinates are ignored")
            << QByteArray(R"({"id": "1", "name": "One", "lat": "50.11", "lon": "8.68"})") << true << minimal;
        VpnServer located = minimal;
        located.lat = 50.11;
        QTest::newRow("only lat") << QByteArray(R"({"id": "1", "name": "One", "lat": 50.11})") << true << located;

        QTest::newRow("wg as text is not true")
            << QByteArray(R"({"id": "1", "name": "One", "wg": "true"})") << true << minimal;
        QTest::newRow("wg false") << QByteArray(R"({"id": "1", "name": "One", "wg": false})") << true << minimal;
        QTest::newRow("stored latency and online are ignored")
            << QByteArray(R"({"id": "1", "name": "One", "latency": 40, "online": false})") << true << minimal;

        QTest::newRow("full") << QByteArray(R"({"id": "7", "name": "Frankfurt #1", "country": "Germany",)"
                                            R"("country_code": "DE", "city": "Frankfurt", "ip": "127.0.0.7",)"
                                            R"("region": "europe", "lat": 50.11, "lon": 8.68, "wg": true})")
                              << true << frankfurt();
    }

    void fromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, read);
        QFETCH(VpnServer, expected);

        const std::optional<VpnServer> server = VpnServer::fromJson(::json(json.constData()));
        QCOMPARE(server.has_value(), read);
        if (read)
            QCOMPARE(*server, expected);
    }

    void toJsonRoundTrip_data()
    {
        QTest::addColumn<VpnServer>("server");

        QTest::newRow("full") << frankfurt();
        VpnServer bare = frankfurt();
        bare.lat.reset();
        bare.lon.reset();
        bare.supportsWireGuard = false;
        bare.region = ServerRegion::africa;
        QTest::newRow("no coordinates, no wg") << bare;
    }

    void toJsonRoundTrip()
    {
        QFETCH(VpnServer, server);
        const std::optional<VpnServer> read = VpnServer::fromJson(server.toJson());
        QVERIFY(read);
        QCOMPARE(*read, server);
    }

    void toJsonLeavesOutRunTimeAndAbsentValues()
    {
        VpnServer server = frankfurt().copyWith(35);
        server.online = false;
        server.lat.reset();
        server.supportsWireGuard = false;

        const QJsonObject object = server.toJson();
        QCOMPARE(object.keys(), (QStringList{"city", "country", "country_code", "id", "ip", "lon", "name", "region"}));
        QCOMPARE(object.value("region").toString(), QStringLiteral("europe"));
        QCOMPARE(object.value("lon").toDouble(), 8.68);
    }

    void place_data()
    {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("countryCode");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("placeShort");

        QTest::newRow("city state") << "Singapore"
                                    << "Singapore"
                                    << "SG"
                                    << "Singapore"
                                    << "Singapore";
        QTest::newRow("same ignoring case") << "SINGAPORE"
                                            << "Singapore"
                                            << "SG"
                                            << "SINGAPORE"
                                            << "SINGAPORE";
        QTest::newRow("city and country") << "Frankfurt"
                                          << "Germany"
                                          << "DE"
                                          << "Frankfurt, Germany"
                                          << "Frankfurt, DE";
        QTest::newRow("no country") << "Frankfurt"
                                    << ""
                                    << ""
                                    << "Frankfurt"
                                    << "Frankfurt";
        QTest::newRow("no city") << ""
                                 << "Germany"
                                 << "DE"
                                 << ", Germany"
                                 << ", DE";
    }

    void place()
    {
        QFETCH(QString, city);
        QFETCH(QString, country);
        QFETCH(QString, countryCode);

        VpnServer server;
        server.city = city;
        server.country = country;
        server.countryCode = countryCode;
        QTEST(server.place(), "place");
        QTEST(server.placeShort(), "placeShort");
    }

    void flagEmoji_data()
    {
        QTest::addColumn<QString>("countryCode");
        QTest::addColumn<QString>("flag");

        const QString germany = QString::fromUtf8("\U0001F1E9\U0001F1EA");
        QTest::newRow("upper case") << "DE" << germany;
        QTest::newRow("lower case") << "de" << germany;
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("no length check") << "A" << QString::fromUtf8("\U0001F1E6");
    }

    void flagEmoji()
    {
        QFETCH(QString, countryCode);
        VpnServer server;
        server.countryCode = countryCode;
        QTEST(server.flagEmoji(), "flag");
    }

    void copyWithReplacesOnlyLatency()
    {
        const VpnServer original = frankfurt();
        const VpnServer measured = original.copyWith(42);
        QCOMPARE(measured.latency, 42);
        QCOMPARE(original.latency, 0);
        QCOMPARE(measured.copyWith(0), original);
    }

    void travelsInVariantsAndExposesProperties()
    {
        const VpnServer server = frankfurt();
        const QVariant variant = QVariant::fromValue(server);
        QCOMPARE(variant.value<VpnServer>(), server);

        const QMetaObject &meta = VpnServer::staticMetaObject;
        const QMetaProperty place = meta.property(meta.indexOfProperty("place"));
        QCOMPARE(place.readOnGadget(&server).toString(), QStringLiteral("Frankfurt, Germany"));
        const QMetaProperty region = meta.property(meta.indexOfProperty("region"));
        QCOMPARE(region.readOnGadget(&server).value<ServerRegion>(), ServerRegion::europe);
    }
};

QTEST_GUILESS_MAIN(TestVpnServer)
#include "tst_vpnserver.moc"
