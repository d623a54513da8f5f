#include "models/formatexception.h"
#include "services/servercatalogue.h"
#include "services/servercataloguereader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Corvane;

namespace {

QJsonObject body(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    Q_ASSERT(document.isObject());
    return document.object();
}

// The entry as parseServers should read it; rows change what they test.
VpnServer expected(const char *id, const char *name, const char *city)
{
    VpnServer server;
    server.id = QString::fromUtf8(id);
    server.name = QString::fromUtf8(name);
    server.city = QString::fromUtf8(city);
    return server;
}

} // namespace

char *toString(const VpnServer &server)
{
    QJsonObject object = server.toJson();
    object.insert("latency", server.latency);
    object.insert("online", server.online);
    return qstrdup(QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
}

class TestServerCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entry_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<VpnServer>("server");

        VpnServer full = expected("17", "Frankfurt #1", "Frankfurt");
        full.countryCode = "DE";
        full.country = "Germany";
        full.region = ServerRegion::europe;
        full.ip = "127.0.0.17";
        full.lat = 50.11;
        full.lon = 8.68;
        full.supportsWireGuard = true;
        QTest::newRow("full") << QByteArray(R"({"id": 17, "name": " Frankfurt #1 ", "city": "Frankfurt",)"
                                            R"("hostname": "de-fra-1.example", "country_code": "de",)"
                                            R"("ip": "127.0.0.17", "online": true, "lat": 50.11, "lon": "8.68",)"
                                            R"("wg": true, "latency": 99})")
                              << full;

        QTest::newRow("host name as name and city") << QByteArray(R"({"id": "1", "hostname": " vpn1.example "})")
                                                    << expected("1", "vpn1.example", "vpn1.example");
        QTest::newRow("city as name") << QByteArray(R"({"id": "1", "city": "Oslo", "hostname": "no-1"})")
                                      << expected("1", "Oslo", "Oslo");
        QTest::newRow("blank name falls back")
            << QByteArray(R"({"id": "1", "name": "  ", "city": "Oslo"})") << expected("1", "Oslo", "Oslo");
        QTest::newRow("nothing at all is kept") << QByteArray("{}") << expected("", "", "");

        VpnServer turkey = expected("2", "Istanbul", "Istanbul");
        turkey.countryCode = "TR";
        turkey.country = "TR";
        turkey.region = ServerRegion::middleEast;
        QTest::newRow("code without a name")
            << QByteArray(R"({"id": "2", "city": "Istanbul", "country_code": "TR"})") << turkey;

        VpnServer padded = expected("3", "X", "");
        padded.countryCode = " DE";
        padded.country = " DE";
        QTest::newRow("code is not trimmed")
            << QByteArray(R"({"id": "3", "name": "X", "country_code": " de"})") << padded;

        VpnServer offline = expected("4", "X", "");
        offline.online = false;
        QTest::newRow("offline") << QByteArray(R"({"id": "4", "name": "X", "online": false})") << offline;
        QTest::newRow("only JSON false is offline")
            << QByteArray(R"({"id": "4", "name": "X", "online": "false", "wg": "true"})") << expected("4", "X", "");
        QTest::newRow("unusable coordinates")
            << QByteArray(R"({"id": "5", "name": "X", "lat": "north", "lon": null})") << expected("5", "X", "");
    }

    void entry()
    {
        QFETCH(QByteArray, json);
        QFETCH(VpnServer, server);

        const QByteArray bytes = "{\"servers\": [" + json + "]}";
        const QList<VpnServer> servers = parseServers(body(bytes));
        QCOMPARE(servers.size(), 1);
        QCOMPARE(servers.first(), server);
        // The reader of the raw answer takes every one of these itself.
        QCOMPARE(readServersFast(bytes), std::optional(servers));
    }

    void textAndNumberCoordinatesAgree()
    {
        const QList<VpnServer> servers = parseServers(body(R"({"servers": [{"id": "1", "lat": 48.85, "lon": 2.35},)"
                                                           R"({"id": "2", "lat": " 48.85", "lon": "2.35"}]})"));
        QCOMPARE(servers.size(), 2);
        QCOMPARE(servers[0].lat, servers[1].lat);
        QCOMPARE(servers[0].lon, servers[1].lon);
        QCOMPARE(servers[1].lat, 48.85);
    }

    void listShape_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("ids");

        QTest::newRow("no servers key") << QByteArray(R"({"total": 0})") << QStringList();
        QTest::newRow("null") << QByteArray(R"({"servers": null})") << QStringList();
        QTest::newRow("empty") << QByteArray(R"({"servers": []})") << QStringList();
        QTest::newRow("non-objects skipped, order kept")
            << QByteArray(R"({"servers": [{"id": "b"}, 3, "x", null, [{"id": "c"}], {"id": "a"}]})")
            << QStringList{"b", "a"};
    }

    void listShape()
    {
        QFETCH(QByteArray, json);
        QStringList ids;
        for (const VpnServer &server : parseServers(body(json)))
            ids.append(server.id);
        QTEST(ids, "ids");
        QCOMPARE(parseServersBody(json), parseServers(body(json)));
    }

    void wrongListTypeFails_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("object") << QByteArray(R"({"servers": {"id": "1"}})");
        QTest::newRow("text") << QByteArray(R"({"servers": "[]"})");
        QTest::newRow("number") << QByteArray(R"({"servers": 0})");
        QTest::newRow("false") << QByteArray(R"({"servers": false})");
    }

    void wrongListTypeFails()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(FormatException, parseServers(body(json)));
        QVERIFY_THROWS_EXCEPTION(FormatException, parseServersBody(json));
    }

    // Answers off the common shape: the raw reader hands them to the
    // document reader (or reads them the same way), never reads them otherwise.
    void rawAnswerReadsAsTheDocument_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray(R"({"servers": [{"id": "1"}])");
        QTest::newRow("bad literal after the list") << QByteArray(R"({"servers": [{"id": "1"}], "x": tru})");
        QTest::newRow("garbage after the object") << QByteArray(R"({"servers": [{"id": "1"}]} x)");
        QTest::newRow("a list, not an object") << QByteArray(R"([{"id": "1"}])");
        QTest::newRow("empty body") << QByteArray();
        QTest::newRow("servers twice") << QByteArray(R"({"servers": [{"id": "1"}], "servers": [{"id": "2"}]})");
        QTest::newRow("key twice") << QByteArray(R"({"servers": [{"id": "1", "id": "2"}]})");
        QTest::newRow("escaped key") << QByteArray(R"({"servers": [{"n\u0061me": "A", "id": "1"}]})");
        QTest::newRow("object as a name") << QByteArray(R"({"servers": [{"id": "1", "name": {"b": 1, "a": [2]}}]})");
        QTest::newRow("list as an id") << QByteArray(R"({"servers": [{"id": [1, 2.5]}]})");
        QTest::newRow("list as a host behind a city")
            << QByteArray(R"({"servers": [{"city": "Oslo", "hostname": [1]}]})");
        QTest::newRow("list as the only host") << QByteArray(R"({"servers": [{"hostname": [1]}]})");
        QTest::newRow("numbers as text") << QByteArray(R"({"servers": [{"id": 1e3, "name": 2.50, "ip": -0,)"
                                                       R"("country_code": 18446744073709551615, "city": true}]})");
        QTest::newRow("huge number") << QByteArray(R"({"servers": [{"id": 1e999}]})");
        QTest::newRow("coordinates of every kind") << QByteArray(R"({"servers": [{"lat": "1e2", "lon": [1]},)"
                                                                 R"({"lat": true, "lon": " -3.5 "}, {"lat": 1e308}]})");
        QTest::newRow("escapes and non-ASCII") << QByteArray(R"({"servers": [{"id": "\u00e9\n", "name": " Zürich\t",)"
                                                             R"("country_code": "ß", "city": "\ud83d\ude00"}]})");
        QTest::newRow("lone surrogate") << QByteArray(R"({"servers": [{"id": "\ud800"}]})");
        QTest::newRow("invalid UTF-8") << QByteArray("{\"servers\": [{\"id\": \"\xff\"}]}");
    }

    void rawAnswerReadsAsTheDocument()
    {
        QFETCH(QByteArray, json);
        const QJsonDocument document = QJsonDocument::fromJson(json);
        QCOMPARE(parseServersBody(json), parseServers(document.isObject() ? document.object() : QJsonObject()));
    }

    void countryAndRegion_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("country");
        QTest::addColumn<ServerRegion>("region");

        QTest::newRow("US") << "US"
                            << "United States" << ServerRegion::americas;
        QTest::newRow("PE") << "PE"
                            << "PE" << ServerRegion::americas;
        QTest::newRow("GB") << "GB"
                            << "United Kingdom" << ServerRegion::europe;
        QTest::newRow("FI") << "FI"
                            << "Finland" << ServerRegion::europe;
        QTest::newRow("AU") << "AU"
                            << "Australia" << ServerRegion::asia;
        QTest::newRow("NZ") << "NZ"
                            << "New Zealand" << ServerRegion::asia;
        QTest::newRow("PK") << "PK"
                            << "PK" << ServerRegion::asia;
        QTest::newRow("AE") << "AE"
                            << "United Arab Emirates" << ServerRegion::middleEast;
        QTest::newRow("IL") << "IL"
                            << "IL" << ServerRegion::middleEast;
        QTest::newRow("TR") << "TR"
                            << "TR" << ServerRegion::middleEast;
        QTest::newRow("EG") << "EG"
                            << "Egypt" << ServerRegion::africa;
        QTest::newRow("MA") << "MA"
                            << "Morocco" << ServerRegion::africa;
        QTest::newRow("GH") << "GH"
                            << "GH" << ServerRegion::africa;
        QTest::newRow("unknown") << "XX"
                                 << "XX" << ServerRegion::europe;
        QTest::newRow("empty") << ""
                               << "" << ServerRegion::europe;
        QTest::newRow("lower case is not looked up") << "us"
                                                     << "us" << ServerRegion::europe;
        QTest::newRow("three letters") << "USA"
                                       << "USA" << ServerRegion::europe;
    }

    void countryAndRegion()
    {
        QFETCH(QString, code);
        QTEST(countryFromCountryCode(code), "country");
        QTEST(regionFromCountryCode(code), "region");
    }
};

QTEST_GUILESS_MAIN(TestServerCatalogue)
#include "tst_servercatalogue.moc"
