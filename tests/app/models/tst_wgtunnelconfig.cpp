#include "channelcodec.h"
#include "models/formatexception.h"
#include "models/wgtunnelconfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Corvane;

namespace {

// Sets the keys of a JSON fragment on object; the text "<remove>" removes one.
void patch(QJsonObject &object, const QByteArray &fragment)
{
    const QJsonObject changes = QJsonDocument::fromJson(fragment).object();
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value() == QJsonValue(QStringLiteral("<remove>")))
            object.remove(it.key());
        else
            object.insert(it.key(), it.value());
    }
}

// A complete "/vpn/wg/connect" body with the given changes.
QJsonObject body(const QByteArray &interfacePatch = "{}", const QByteArray &peerPatch = "{}")
{
    QJsonObject iface{{"address", "10.8.0.2/32"}, {"dns", QJsonArray{"127.0.0.53"}}, {"mtu", 1380}};
    QJsonObject peer{{"public_key", "c2VydmVyLXB1YmxpYy1rZXktZm9yLXRlc3RzLTEyMzQ="},
                     {"endpoint", "127.0.0.1:51820"},
                     {"allowed_ips", QJsonArray{"10.0.0.0/8"}},
                     {"persistent_keepalive", 15}};
    patch(iface, interfacePatch);
    patch(peer, peerPatch);
    return {{"interface", iface}, {"peer", peer}};
}

} // namespace

class TestWgTunnelConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsCompleteBody()
    {
        const WgTunnelConfig config = WgTunnelConfig::fromJson(body(R"({"address": " 10.8.0.2/32 "})"));
        QCOMPARE(config.address, QStringLiteral("10.8.0.2/32"));
        QCOMPARE(config.dns, QStringList{"127.0.0.53"});
        QCOMPARE(config.mtu, 1380);
        QCOMPARE(config.peerPublicKey, QStringLiteral("c2VydmVyLXB1YmxpYy1rZXktZm9yLXRlc3RzLTEyMzQ="));
        QCOMPARE(config.endpoint, QStringLiteral("127.0.0.1:51820"));
        QCOMPARE(config.allowedIps, QStringList{"10.0.0.0/8"});
        QCOMPARE(config.persistentKeepalive, 15);
        QCOMPARE(config.interfaceIp(), QStringLiteral("10.8.0.2"));
    }

    void lists_data()
    {
        QTest::addColumn<QByteArray>("interfacePatch");
        QTest::addColumn<QByteArray>("peerPatch");
        QTest::addColumn<QStringList>("dns");
        QTest::addColumn<QStringList>("allowedIps");

        const QStringList everything{"0.0.0.0/0", "::/0"};
        QTest::newRow("single text route") << QByteArray("{}") << QByteArray(R"({"allowed_ips": " 10.1.0.0/16 "})")
                                           << QStringList{"127.0.0.53"} << QStringList{"10.1.0.0/16"};
        QTest::newRow("empty array routes everything")
            << QByteArray("{}") << QByteArray(R"({"allowed_ips": []})") << QStringList{"127.0.0.53"} << everything;
        QTest::newRow("missing routes everything") << QByteArray("{}") << QByteArray(R"({"allowed_ips": "<remove>"})")
                                                   << QStringList{"127.0.0.53"} << everything;
        QTest::newRow("blank text routes everything")
            << QByteArray("{}") << QByteArray(R"({"allowed_ips": "  "})") << QStringList{"127.0.0.53"} << everything;
        QTest::newRow("array elements trimmed, blanks and nulls dropped")
            << QByteArray(R"({"dns": [" 127.0.0.53 ", "", null, "::1"]})")
            << QByteArray(R"({"allowed_ips": ["10.0.0.0/8", " ", "fd00::/8"]})") << QStringList{"127.0.0.53", "::1"}
            << QStringList{"10.0.0.0/8", "fd00::/8"};
        QTest::newRow("no dns") << QByteArray(R"({"dns": null})") << QByteArray("{}") << QStringList()
                                << QStringList{"10.0.0.0/8"};
        QTest::newRow("single text dns") << QByteArray(R"({"dns": "127.0.0.1"})") << QByteArray("{}")
                                         << QStringList{"127.0.0.1"} << QStringList{"10.0.0.0/8"};
    }

    void lists()
    {
        QFETCH(QByteArray, interfacePatch);
        QFETCH(QByteArray, peerPatch);
        const WgTunnelConfig config = WgTunnelConfig::fromJson(body(interfacePatch, peerPatch));
        QTEST(config.dns, "dns");
        QTEST(config.allowedIps, "allowedIps");
    }

    void integers_data()
    {
        QTest::addColumn<QByteArray>("mtu");
        QTest::addColumn<QByteArray>("keepalive");
        QTest::addColumn<int>("expectedMtu");
        QTest::addColumn<int>("expectedKeepalive");

        QTest::newRow("numbers") << QByteArray("1380") << QByteArray("15") << 1380 << 15;
        QTest::newRow("numeric text") << QByteArray(R"(" 1280 ")") << QByteArray(R"("10")") << 1280 << 10;
        QTest::newRow("fractions truncate") << QByteArray("1380.9") << QByteArray("15.5") << 1380 << 15;
        QTest::newRow("non-numeric text") << QByteArray(R"("auto")") << QByteArray(R"("often")") << 1420 << 25;
        QTest::newRow("fraction as text") << QByteArray(R"("1380.5")") << QByteArray(R"("")") << 1420 << 25;
        QTest::newRow("absent") << QByteArray(R"("<remove>")") << QByteArray(R"("<remove>")") << 1420 << 25;
        QTest::newRow("null") << QByteArray("null") << QByteArray("null") << 1420 << 25;
        QTest::newRow("beyond int") << QByteArray("1e12") << QByteArray(R"("99999999999")") << 1420 << 25;
    }

    void integers()
    {
        QFETCH(QByteArray, mtu);
        QFETCH(QByteArray, keepalive);
        const WgTunnelConfig config =
            WgTunnelConfig::fromJson(body("{\"mtu\": " + mtu + "}", "{\"persistent_keepalive\": " + keepalive + "}"));
        QTEST(config.mtu, "expectedMtu");
        QTEST(config.persistentKeepalive, "expectedKeepalive");
    }

    void incomplete_data()
    {
        QTest::addColumn<QJsonObject>("json");

        const QJsonObject complete = body();
        QJsonObject noPeer = complete;
        noPeer.remove("peer");
        QJsonObject interfaceText = complete;
        interfaceText.insert("interface", "10.8.0.2/32");
        QJsonObject peerArray = complete;
        peerArray.insert("peer", QJsonArray{complete.value("peer")});

        QTest::newRow("no endpoint") << body("{}", R"({"endpoint": "<remove>"})");
        QTest::newRow("blank endpoint") << body("{}", R"({"endpoint": "  "})");
        QTest::newRow("null public key") << body("{}", R"({"public_key": null})");
        QTest::newRow("no address") << body(R"({"address": "<remove>"})");
        QTest::newRow("no peer") << noPeer;
        QTest::newRow("interface is text") << interfaceText;
        QTest::newRow("peer is an array") << peerArray;
        QTest::newRow("empty body") << QJsonObject();
    }

    void incomplete()
    {
        QFETCH(QJsonObject, json);
        try {
            WgTunnelConfig::fromJson(json);
            QFAIL("an incomplete configuration was accepted");
        } catch (const FormatException &error) {
            QCOMPARE(error.message(), QStringLiteral("WireGuard configuration is incomplete"));
        }
    }

    void interfaceIp_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("ip");

        QTest::newRow("ipv4 with prefix") << "10.8.0.2/32"
                                          << "10.8.0.2";
        QTest::newRow("ipv6 with prefix") << "fd00::2/128"
                                          << "fd00::2";
        QTest::newRow("no prefix") << "10.8.0.2"
                                   << "10.8.0.2";
        QTest::newRow("blank before slash") << " 10.8.0.2 /32"
                                            << "10.8.0.2";
        QTest::newRow("two slashes") << "10.8.0.2/32/extra"
                                     << "10.8.0.2";
    }

    void interfaceIp()
    {
        QFETCH(QString, address);
        WgTunnelConfig config;
        config.address = address;
        QTEST(config.interfaceIp(), "ip");
    }

    void toMapSurvivesTheChannelCodec()
    {
        const WgTunnelConfig config = WgTunnelConfig::fromJson(body());
        const QVariantMap map = config.toMap();
        QCOMPARE(
            map.keys(),
            (QStringList{"address", "allowedIps", "dns", "endpoint", "mtu", "peerPublicKey", "persistentKeepalive"}));

        // What the host decodes on its side of the channel.
        const QVariantMap decoded = ChannelCodec::copy(map).toMap();
        QCOMPARE(decoded.value("address").toString(), config.address);
        QCOMPARE(decoded.value("dns").toStringList(), config.dns);
        QCOMPARE(decoded.value("mtu").toInt(), 1380);
        QCOMPARE(decoded.value("peerPublicKey").toString(), config.peerPublicKey);
        QCOMPARE(decoded.value("endpoint").toString(), config.endpoint);
        QCOMPARE(decoded.value("allowedIps").toStringList(), config.allowedIps);
        QCOMPARE(decoded.value("persistentKeepalive").toInt(), 15);
    }
};

QTEST_GUILESS_MAIN(TestWgTunnelConfig)
#include "tst_wgtunnelconfig.moc"
