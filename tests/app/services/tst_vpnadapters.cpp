// The host adapters: how each host reply is read and how error codes map.

#include "taskresult.h"
#include "fakevpnhost.h"

#include "services/hostvpnsystemcontrol.h"
#include "services/hostwireguardengine.h"
#include "services/ivpnservice.h"
#include "services/noopenvpnengine.h"
#include "services/vpnplatform.h"

#include "core/platform/appconfig.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QTest>

#include <limits>

using namespace Corvane;

namespace {

VpnBrandTexts testTexts()
{
    VpnBrandTexts texts;
    texts.brandName = [] { return QStringLiteral("Acme"); };
    texts.vpnLabel = [] { return QStringLiteral("Acme VPN"); };
    texts.reconnectNotice = [] { return QStringLiteral("Acme could not reconnect"); };
    return texts;
}

// One scripted reply: "success" with a value, "error" with a code,
// "not_implemented", or "missing" (no handler on the channel at all).
void scriptReply(FakeVpnHost &host, const QString &channel, const QString &method, const QString &kind,
                 const QVariant &value)
{
    if (kind == QLatin1String("missing")) {
        host.unregister(channel);
        return;
    }
    host.script(channel, method, [kind, value](const MethodCall &) -> FakeVpnHost::Answer {
        if (kind == QLatin1String("error"))
            return {MethodReply::error(value.toString(), QStringLiteral("system says no"))};
        if (kind == QLatin1String("not_implemented"))
            return {MethodReply::notImplemented()};
        return {MethodReply::success(value)};
    });
}

QString describe(const std::optional<WgStats> &stats)
{
    if (!stats)
        return QStringLiteral("none");
    return QStringLiteral("up=%1 rx=%2 tx=%3 handshake=%4")
        .arg(stats->up)
        .arg(stats->rx)
        .arg(stats->tx)
        .arg(stats->lastHandshake ? QString::number(stats->lastHandshake->toMSecsSinceEpoch()) : QStringLiteral("-"));
}

QString describe(const VpnSystemState &state)
{
    auto optionalText = [](const std::optional<QString> &value) { return value ? *value : QStringLiteral("-"); };
    auto optionalBool = [](const std::optional<bool> &value) {
        return value ? QString::number(*value) : QStringLiteral("-");
    };
    return QStringLiteral("installed=%1 onDemand=%2 kill=%3 wanted=%4 status=%5 since=%6 alwaysOn=%7 "
                          "lockdown=%8 settings=%9 failure=%10")
        .arg(state.configInstalled)
        .arg(state.onDemand)
        .arg(state.killSwitch)
        .arg(state.killSwitchWanted)
        .arg(optionalText(state.status))
        .arg(state.connectedSince ? QString::number(state.connectedSince->toMSecsSinceEpoch()) : QStringLiteral("-"))
        .arg(optionalBool(state.alwaysOn))
        .arg(optionalBool(state.lockdown))
        .arg(state.hasVpnSettings)
        .arg(optionalText(state.failure));
}

const QString allDefaults = QStringLiteral(
    "installed=0 onDemand=0 kill=0 wanted=0 status=- since=- alwaysOn=- lockdown=- settings=0 failure=-");

} // namespace

class TestVpnAdapters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Waits that end because their object went (a request, a dialog) resume
    // on the next pass of the event loop; let them, before the next test.
    void cleanup() { QTest::qWait(1); }

    void isSupported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("reason");

        QTest::newRow("true") << "success" << QVariant(true) << true << "";
        QTest::newRow("false") << "success" << QVariant(false) << false << "engine";
        QTest::newRow("host's reason") << "success" << QVariant(QStringLiteral("no_keychain")) << false
                                       << "no_keychain";
        QTest::newRow("empty text") << "success" << QVariant(QString()) << false << "engine";
        QTest::newRow("null") << "success" << QVariant() << false << "engine";
        QTest::newRow("number 1 is not true") << "success" << QVariant(1) << false << "engine";
        QTest::newRow("error reply") << "error" << QVariant(QStringLiteral("wireguard")) << false << "error";
        QTest::newRow("not implemented") << "not_implemented" << QVariant() << false << "error";
        QTest::newRow("no handler") << "missing" << QVariant() << false << "no_engine";
    }

    void isSupported()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, value);
        QFETCH(bool, supported);
        QFETCH(QString, reason);

        HostMessenger messenger;
        FakeVpnHost host(&messenger);
        scriptReply(host, FakeVpnHost::wireGuardChannel, QStringLiteral("isSupported"), kind, value);
        HostWireGuardEngine engine(&messenger, testTexts());

        const WireGuardEngine::Support support = QCoro::waitFor(engine.isSupported());
        QCOMPARE(support.supported, supported);
        QCOMPARE(support.reason.value_or(QString()), reason);
        QCOMPARE(support.reason.has_value(), !supported);

        // Asked once per run: the answer stays even when the host changes its mind.
        scriptReply(host, FakeVpnHost::wireGuardChannel, QStringLiteral("isSupported"), QStringLiteral("success"),
                    QVariant(!supported));
        QCOMPARE(QCoro::waitFor(engine.isSupported()).supported, supported);
        QCOMPARE(host.wgCount(QStringLiteral("isSupported")), kind == QLatin1String("missing") ? 0 : 1);
    }

    void publicKey_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("failure");

        QTest::newRow("key") << "success" << QVariant(QStringLiteral("a2V5PQ==")) << "a2V5PQ=="
                             << "";
        QTest::newRow("empty") << "success" << QVariant(QString()) << ""
                               << "state";
        QTest::newRow("number") << "success" << QVariant(42) << ""
                                << "state";
        QTest::newRow("null") << "success" << QVariant() << ""
                              << "state";
        QTest::newRow("error reply") << "error" << QVariant(QStringLiteral("wireguard")) << ""
                                     << "platform:wireguard";
        QTest::newRow("not implemented") << "not_implemented" << QVariant() << ""
                                         << "not_implemented";
        QTest::newRow("no handler") << "missing" << QVariant() << ""
                                    << "missing_handler";
    }

    void publicKey()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, value);
        QFETCH(QString, key);
        QFETCH(QString, failure);

        HostMessenger messenger;
        FakeVpnHost host(&messenger);
        scriptReply(host, FakeVpnHost::wireGuardChannel, QStringLiteral("publicKey"), kind, value);
        HostWireGuardEngine engine(&messenger, testTexts());

        const Outcome<QString> result = QCoro::waitFor(captured(engine.publicKey()));
        QCOMPARE(result.value.value_or(QString()), key);
        QCOMPARE(result.failure ? result.failure->kind() : QString(), failure);
        if (failure == QLatin1String("state"))
            QCOMPARE(result.failure->text(), QStringLiteral("No WireGuard key"));
    }

    void connectMapsErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("text");

        QTest::newRow("accepted") << "success" << QVariant() << ""
                                  << "";
        QTest::newRow("permission") << "error" << QVariant(QStringLiteral("vpn_permission_denied")) << "permission"
                                    << "VPN permission denied";
        QTest::newRow("approval") << "error" << QVariant(QStringLiteral("vpn_extension_approval")) << "approval"
                                  << "VPN extension approval needed";
        QTest::newRow("app location") << "error" << QVariant(QStringLiteral("vpn_app_location")) << "app_location"
                                      << "App is not in the Applications folder";
        QTest::newRow("other code unchanged")
            << "error" << QVariant(QStringLiteral("wireguard")) << "platform:wireguard"
            << "system says no";
        QTest::newRow("not implemented unchanged") << "not_implemented" << QVariant() << "not_implemented"
                                                   << "method not implemented: connect";
        QTest::newRow("no handler unchanged") << "missing" << QVariant() << "missing_handler"
                                              << "No handler for method connect on channel "
                                                 "app.corvane.client/wireguard";
    }

    void connectMapsErrors()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, value);
        QFETCH(QString, failure);
        QFETCH(QString, text);

        HostMessenger messenger;
        FakeVpnHost host(&messenger);
        scriptReply(host, FakeVpnHost::wireGuardChannel, QStringLiteral("connect"), kind, value);
        HostWireGuardEngine engine(&messenger, testTexts());

        const std::optional<Failure> error = QCoro::waitFor(
            capturedVoid(engine.connect(WgTunnelConfig(), QStringLiteral("Paris"), QStringLiteral("7"))));
        QCOMPARE(error ? error->kind() : QString(), failure);
        QCOMPARE(error ? error->text() : QString(), text);
    }

    void connectSendsTunnelMap()
    {
        HostMessenger messenger;
        FakeVpnHost host(&messenger);
        HostWireGuardEngine engine(&messenger, testTexts());

        WgTunnelConfig config;
        config.address = QStringLiteral("10.8.0.2/32");
        config.dns = {QStringLiteral("10.8.0.1")};
        config.peerPublicKey = QStringLiteral("cGVlcg==");
        config.endpoint = QStringLiteral("127.0.0.1:51820");
        config.allowedIps = {QStringLiteral("0.0.0.0/0")};

        QVERIFY(!QCoro::waitFor(capturedVoid(engine.connect(config, QStringLiteral("Paris"), QStringLiteral("fr-1")))));
        QCOMPARE(host.wgCount(QStringLiteral("connect")), 1);
        QVariantMap expected = config.toMap();
        expected.insert(QStringLiteral("name"), QStringLiteral("Paris"));
        expected.insert(QStringLiteral("serverId"), QStringLiteral("fr-1"));
        expected.insert(QStringLiteral("label"), QStringLiteral("Acme VPN"));
        // Compared through the channel codec's copy, as the host sees it.
        const QVariantMap sent =
            host.calls(FakeVpnHost::wireGuardChannel, QStringLiteral("connect")).first().argumentMap();
        QCOMPARE(QJsonDocument::fromVariant(sent), QJsonDocument::fromVariant(expected));
        QCOMPARE(sent.value(QStringLiteral("allowedIps")).toStringList(), config.allowedIps);
    }

    void disconnectAndForgetIgnoreTheReply()
    {
        HostMessenger messenger;
        FakeVpnHost host(&messenger);
        for (const QString &method : {QStringLiteral("disconnect"), QStringLiteral("forget")})
            scriptReply(host, FakeVpnHost::wireGuardChannel, method, QStringLiteral("success"),
                        QVariant(QStringLiteral("whatever")));
        HostWireGuardEngine engine(&messenger, testTexts());
        QVERIFY(!QCoro::waitFor(capturedVoid(engine.disconnect())));
        QVERIFY(!QCoro::waitFor(capturedVoid(engine.forget())));
        QCOMPARE(host.wgCount(QStringLiteral("disconnect")), 1);
        QCOMPARE(host.wgCount(QStringLiteral("forget")), 1);
    }

    void stats_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");

        const qint64 at = 1700000000000;
        QTest::newRow("no handshake yet")
            << "success" << QVariant(QVariantMap{{"up", true}, {"rx", 1536}, {"tx", 512}, {"handshakeMs", 0}})
            << "up=1 rx=1536 tx=512 handshake=-";
        QTest::newRow("handshake") << "success"
                                   << QVariant(QVariantMap{{"up", true}, {"rx", 1}, {"tx", 2}, {"handshakeMs", at}})
                                   << QStringLiteral("up=1 rx=1 tx=2 handshake=%1").arg(at);
        QTest::newRow("null is none") << "success" << QVariant() << "none";
        QTest::newRow("list is none") << "success" << QVariant(QVariantList{1, 2}) << "none";
        QTest::newRow("wrong types count as zero and false")
            << "success"
            << QVariant(QVariantMap{{"up", QStringLiteral("true")},
                                    {"rx", QStringLiteral("12")},
                                    {"tx", true},
                                    {"handshakeMs", QStringLiteral("1700000000000")}})
            << "up=0 rx=0 tx=0 handshake=-";
        QTest::newRow("numbers are truncated")
            << "success" << QVariant(QVariantMap{{"up", 1}, {"rx", 2.9}, {"tx", -1.5}, {"handshakeMs", 0.5}})
            << "up=0 rx=2 tx=-1 handshake=-";
        QTest::newRow("negative handshake")
            << "success" << QVariant(QVariantMap{{"up", true}, {"handshakeMs", -5}}) << "up=1 rx=0 tx=0 handshake=-";
        QTest::newRow("empty map") << "success" << QVariant(QVariantMap()) << "up=0 rx=0 tx=0 handshake=-";
        QTest::newRow("error reply passes on")
            << "error" << QVariant(QStringLiteral("wireguard")) << "error:platform:wireguard";
        QTest::newRow("no handler passes on") << "missing" << QVariant() << "error:missing_handler";
    }

    void stats()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, value);
        QFETCH(QString, expected);

        HostMessenger messenger;
        FakeVpnHost host(&messenger);
        scriptReply(host, FakeVpnHost::wireGuardChannel, QStringLiteral("stats"), kind, value);
        HostWireGuardEngine engine(&messenger, testTexts());

        const Outcome<std::optional<WgStats>> result = QCoro::waitFor(captured(engine.stats()));
        const QString seen =
            result.failure ? QStringLiteral("error:") + result.failure->kind() : describe(*result.value);
        QCOMPARE(seen, expected);
    }

    void systemState_data()
    {
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("expected");

        const qint64 since = 1700000000000;
        QTest::newRow("not a map") << QVariant(QStringLiteral("connected")) << allDefaults;
        QTest::newRow("null") << QVariant() << allDefaults;
        QTest::newRow("empty map") << QVariant(QVariantMap()) << allDefaults;
        QTest::newRow("host's full map")
            << QVariant(QVariantMap{{"configInstalled", true},
                                    {"onDemand", true},
                                    {"killSwitch", true},
                                    {"killSwitchWanted", true},
                                    {"status", QStringLiteral("connected")},
                                    {"connectedSince", since},
                                    {"failure", QStringLiteral("handshake")}})
            << QStringLiteral("installed=1 onDemand=1 kill=1 wanted=1 status=connected since=%1 alwaysOn=- "
                              "lockdown=- settings=0 failure=handshake")
                   .arg(since);
        QTest::newRow("bootArmed arms on-demand")
            << QVariant(QVariantMap{{"onDemand", false}, {"bootArmed", true}})
            << QStringLiteral("installed=0 onDemand=1 kill=0 wanted=0 status=- "
                              "since=- alwaysOn=- lockdown=- settings=0 failure=-");
        QTest::newRow("only Boolean true counts")
            << QVariant(QVariantMap{{"configInstalled", QStringLiteral("true")},
                                    {"onDemand", 1},
                                    {"killSwitch", QVariant()},
                                    {"hasVpnSettings", true}})
            << QStringLiteral(
                   "installed=0 onDemand=0 kill=0 wanted=0 status=- since=- alwaysOn=- lockdown=- settings=1 failure=-");
        QTest::newRow("empty failure is none, other keys of android family")
            << QVariant(QVariantMap{{"failure", QString()},
                                    {"alwaysOn", false},
                                    {"lockdown", true},
                                    {"connectedSince", QStringLiteral("1700000000000")},
                                    {"status", 3}})
            << QStringLiteral(
                   "installed=0 onDemand=0 kill=0 wanted=0 status=3 since=- alwaysOn=0 lockdown=1 settings=0 failure=-");
    }

    void systemState()
    {
        QFETCH(QVariant, reply);
        QFETCH(QString, expected);

        HostMessenger messenger;
        FakeVpnHost host(&messenger);
        host.script(FakeVpnHost::vpnChannel, QStringLiteral("getState"),
                    [reply](const MethodCall &) -> FakeVpnHost::Answer { return {MethodReply::success(reply)}; });
        HostVpnSystemControl control(&messenger, VpnControlKind::ios, testTexts());

        const Outcome<VpnSystemState> result = QCoro::waitFor(captured(control.readState()));
        QVERIFY(!result.failure);
        QCOMPARE(describe(*result.value), expected);
        QCOMPARE(describe(VpnSystemState::fromMap(reply)), expected);
        QVERIFY(host.calls(FakeVpnHost::vpnChannel, QStringLiteral("getState")).first().arguments.isNull());
    }

    void systemStateRejectsTimeOutOfRange()
    {
        // Beyond the 64-bit range that the host sends and QDateTime covers.
        const QVariantMap map{{"connectedSince", std::numeric_limits<quint64>::max()}};
        try {
            VpnSystemState::fromMap(map);
            QFAIL("an unrepresentable connectedSince must not be accepted");
        } catch (const std::invalid_argument &) {
        }
    }

    void systemControlCalls()
    {
        HostMessenger messenger;
        FakeVpnHost host(&messenger);
        const QVariantMap armed{{"configInstalled", true}, {"onDemand", true}, {"status", QStringLiteral("connected")}};
        for (const QString &method : {QStringLiteral("setAutoConnect"), QStringLiteral("setKillSwitch")}) {
            host.script(FakeVpnHost::vpnChannel, method,
                        [armed](const MethodCall &) -> FakeVpnHost::Answer { return {MethodReply::success(armed)}; });
        }
        for (const QString &method : {QStringLiteral("blockReconnects"), QStringLiteral("removeConfiguration")}) {
            host.script(FakeVpnHost::vpnChannel, method, [](const MethodCall &) -> FakeVpnHost::Answer {
                return {MethodReply::success(QStringLiteral("ignored"))};
            });
        }
        HostVpnSystemControl control(&messenger, VpnControlKind::ios, testTexts());
        QCOMPARE(control.kind(), VpnControlKind::ios);

        const VpnSystemState state = QCoro::waitFor(control.armAutoConnect());
        QVERIFY(state.onDemand);
        QCoro::waitFor(control.disarmAutoConnect());
        QCoro::waitFor(control.setKillSwitch(true));
        QCoro::waitFor(control.setKillSwitch(false));
        QVERIFY(!QCoro::waitFor(capturedVoid(control.blockReconnects())));
        QVERIFY(!QCoro::waitFor(capturedVoid(control.removeConfiguration())));

        const QList<MethodCall> autoConnect = host.calls(FakeVpnHost::vpnChannel, QStringLiteral("setAutoConnect"));
        QCOMPARE(autoConnect.size(), 2);
        QCOMPARE(autoConnect[0].argumentMap(),
                 (QVariantMap{{"enabled", true},
                              {"noticeTitle", QStringLiteral("Acme")},
                              {"noticeBody", QStringLiteral("Acme could not reconnect")}}));
        QCOMPARE(autoConnect[1].argumentMap(), (QVariantMap{{"enabled", false}}));
        const QList<MethodCall> killSwitch = host.calls(FakeVpnHost::vpnChannel, QStringLiteral("setKillSwitch"));
        QCOMPARE(killSwitch[0].argumentMap(), (QVariantMap{{"enabled", true}}));
        QCOMPARE(killSwitch[1].argumentMap(), (QVariantMap{{"enabled", false}}));
        QCOMPARE(host.count(FakeVpnHost::vpnChannel, QStringLiteral("blockReconnects")), 1);
        QCOMPARE(host.count(FakeVpnHost::vpnChannel, QStringLiteral("removeConfiguration")), 1);

        // Neither of these reaches the host on this build.
        QCOMPARE(QCoro::waitFor(control.openSystemVpnSettings()), false);
        QVERIFY(!QCoro::waitFor(capturedVoid(control.tunnelCameUp())));
        QCOMPARE(host.count(FakeVpnHost::vpnChannel, QStringLiteral("openSystemVpnSettings")), 0);
        QCOMPARE(host.count(FakeVpnHost::vpnChannel, QStringLiteral("tunnelCameUp")), 0);
    }

    void systemControlPassesErrorsOn()
    {
        HostMessenger messenger;
        FakeVpnHost host(&messenger);
        host.script(FakeVpnHost::vpnChannel, QStringLiteral("getState"), [](const MethodCall &) -> FakeVpnHost::Answer {
            return {MethodReply::error(QStringLiteral("vpn_configuration"), QStringLiteral("load failed"))};
        });
        HostVpnSystemControl control(&messenger, VpnControlKind::ios, testTexts());
        const Outcome<VpnSystemState> failed = QCoro::waitFor(captured(control.readState()));
        QCOMPARE(failed.failure->kind(), QStringLiteral("platform:vpn_configuration"));
        QCOMPARE(failed.failure->text(), QStringLiteral("load failed"));

        host.unregister(FakeVpnHost::vpnChannel);
        const std::optional<Failure> missing = QCoro::waitFor(capturedVoid(control.removeConfiguration()));
        QCOMPARE(missing->kind(), QStringLiteral("missing_handler"));
    }

    void noOpenVpnEngine()
    {
        NoOpenVpnEngine engine;
        bool called = false;
        QVERIFY(!QCoro::waitFor(capturedVoid(engine.initialize(
            QStringLiteral("Acme VPN"), [&called](EngineStage) { called = true; },
            [&called](std::optional<QString>, std::optional<QString>) { called = true; }))));
        QCOMPARE(QCoro::waitFor(engine.stage()), std::optional<EngineStage>(EngineStage::idle));
        const std::optional<Failure> error = QCoro::waitFor(capturedVoid(engine.connect(
            QStringLiteral("client\n"), QStringLiteral("Paris"), QStringLiteral("u"), QStringLiteral("p"), false)));
        QCOMPARE(error->kind(), QStringLiteral("state"));
        QCOMPARE(error->text(), QStringLiteral("OpenVPN is not available on this device"));
        QVERIFY(!called);
    }

    void factoriesBuildTheHostSet()
    {
        HostMessenger messenger;
        FakeVpnHost host(&messenger);
        std::shared_ptr<VpnSystemControl> control =
            createPlatformVpnSystemControl(&messenger, VpnControlKind::desktop, testTexts());
        QCOMPARE(control->kind(), VpnControlKind::desktop);

        AppConfig config;
        config.ipEchoUrl = QUrl(QStringLiteral("http://127.0.0.1:9/ip")); // nothing listens there
        std::unique_ptr<IVpnService> service(
            createPlatformVpnService(control, &messenger, nullptr, config, testTexts()));
        QCoro::waitFor(service->initialize());
        QVERIFY(service->isReady());
        QVERIFY(service->wireGuardSupported());
        QCOMPARE(service->status(), VpnConnectionStatus::disconnected);
        QCOMPARE(host.wgCount(QStringLiteral("isSupported")), 1);
        QCOMPARE(QCoro::waitFor(service->wireGuardPublicKey()).key, std::optional<QString>(host.publicKey));
    }
};

QTEST_GUILESS_MAIN(TestVpnAdapters)
#include "tst_vpnadapters.moc"
