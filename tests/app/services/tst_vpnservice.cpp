// The VPN service against a simulated host tunnel and a loopback IP echo.

#include "core/platform/preferencekeys.h"
#include "taskresult.h"
#include "fakevpnhost.h"

#include "loopbackhttpserver.h"
#include "memorystores.h"

#include "services/hostvpnsystemcontrol.h"
#include "services/hostwireguardengine.h"
#include "services/noopenvpnengine.h"
#include "services/openvpnservice.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

using namespace Corvane;

using namespace std::chrono_literals;

namespace {

VpnServer paris()
{
    VpnServer server;
    server.id = QStringLiteral("fr-1");
    server.name = QStringLiteral("Paris");
    server.country = QStringLiteral("France");
    server.countryCode = QStringLiteral("FR");
    server.city = QStringLiteral("Paris");
    server.ip = QStringLiteral("127.0.0.1");
    server.supportsWireGuard = true;
    return server;
}

WgTunnelConfig tunnel()
{
    WgTunnelConfig config;
    config.address = QStringLiteral("10.8.0.2/32");
    config.dns = {QStringLiteral("10.8.0.1")};
    config.peerPublicKey = QStringLiteral("cGVlci1wdWJsaWMta2V5");
    config.endpoint = QStringLiteral("127.0.0.1:51820");
    config.allowedIps = {QStringLiteral("0.0.0.0/0")};
    return config;
}

QString serverJson(const VpnServer &server)
{
    return QString::fromUtf8(QJsonDocument(server.toJson()).toJson(QJsonDocument::Compact));
}

QString names(const QList<VpnConnectionStatus> &statuses)
{
    QStringList list;
    for (VpnConnectionStatus status : statuses)
        list.append(vpnConnectionStatusName(status));
    return list.join(QLatin1Char(','));
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A port on the loopback interface where nothing listens.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The service with its real engines and control on a fake host, short limits
// and a clock that tests can move forward.
struct Rig
{
    HostMessenger messenger;
    FakeVpnHost host{&messenger};
    LoopbackHttpServer echo;
    QUrl echoUrl;
    MemoryPreferencesStore preferences;
    std::shared_ptr<qint64> clockOffsetMs = std::make_shared<qint64>(0);
    VpnServiceTiming timing;
    std::unique_ptr<OpenVpnService> service;
    QList<VpnConnectionStatus> statuses;

    Rig()
    {
        host.configInstalled = true;
        host.rx = 0;
        host.tx = 0;
        echo.listen();
        echo.setHandler([](const HttpRequest &) {
            return HttpAnswer::json(200, QJsonObject{{QStringLiteral("ip"), QStringLiteral("203.0.113.7")}});
        });
        echoUrl = QUrl(echo.url(QStringLiteral("/ip")));

        timing.readyWait = 2s;
        timing.handshakeWait = 600ms;
        timing.handshakePause = 20ms;
        timing.statsLimit = 150ms;
        timing.connectLimit = 2s;
        timing.stopLimit = 300ms;
        timing.pollInterval = 40ms;
        timing.disconnectSettle = 20ms;
        timing.openVpnDownWait = 200ms;
        timing.openVpnDownPoll = 20ms;
        timing.openVpnDownSettle = 10ms;
        timing.ipLookupLimit = 500ms;
        timing.vpnIpFirstDelay = 10ms;
        timing.vpnIpRetryPause = 10ms;
        timing.now = [offset = clockOffsetMs] { return QDateTime::currentDateTime().addMSecs(*offset); };
    }

    OpenVpnService *start()
    {
        VpnBrandTexts texts;
        texts.vpnLabel = [] { return QStringLiteral("Acme VPN"); };
        service = std::make_unique<OpenVpnService>(
            std::make_unique<NoOpenVpnEngine>(), std::make_unique<HostWireGuardEngine>(&messenger, texts),
            std::make_shared<HostVpnSystemControl>(&messenger, VpnControlKind::ios, texts), &preferences, echoUrl,
            [] { return QStringLiteral("Acme VPN"); }, timing);
        QObject::connect(service.get(), &IVpnService::statusChanged,
                         [this](VpnConnectionStatus status) { statuses.append(status); });
        QCoro::waitFor(service->initialize());
        return service.get();
    }

    IVpnService::WireGuardAttempt connect() { return QCoro::waitFor(service->connectWireGuard(paris(), tunnel())); }

    void failStatsWith(const QVariant &reply, int delayMs = 0)
    {
        host.script(FakeVpnHost::wireGuardChannel, QStringLiteral("stats"),
                    [reply, delayMs](const MethodCall &) -> FakeVpnHost::Answer {
                        return {MethodReply::success(reply), delayMs};
                    });
    }
};

} // namespace

class TestVpnService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void connectsOverWireGuardAndFollowsTheTunnel()
    {
        Rig rig;
        const qint64 systemSince = nowMs() - 5000;
        rig.host.connectedSinceMs = systemSince;
        OpenVpnService *service = rig.start();
        QVERIFY(service->wireGuardSupported());

        const IVpnService::WireGuardAttempt attempt = rig.connect();
        QCOMPARE(attempt.outcome, WgConnectOutcome::connected);
        QCOMPARE(names(rig.statuses), QStringLiteral("connecting,connected"));
        QCOMPARE(service->protocol(), VpnProtocol::wireGuard);
        QCOMPARE(service->vpnIp(), QStringLiteral("10.8.0.2"));
        QCOMPARE(service->currentServer()->id, QStringLiteral("fr-1"));
        QVERIFY(!attempt.error);
        // The duration follows the system's own connect time.
        QCOMPARE(service->connectedSince()->toMSecsSinceEpoch(), systemSince);
        QVERIFY(service->connectionDuration() >= 5000ms);
        QCOMPARE(rig.preferences.getString(PreferenceKeys::vpnWgAddress), std::optional<QString>("10.8.0.2"));
        QCOMPARE(rig.preferences.getString(PreferenceKeys::vpnConnectedServer),
                 std::optional<QString>(serverJson(paris())));
        QVERIFY(rig.preferences.getInt(PreferenceKeys::vpnConnectedSince));
        const QVariantMap sent =
            rig.host.calls(FakeVpnHost::wireGuardChannel, QStringLiteral("connect")).first().argumentMap();
        QCOMPARE(sent.value(QStringLiteral("serverId")).toString(), QStringLiteral("fr-1"));
        QCOMPARE(sent.value(QStringLiteral("label")).toString(), QStringLiteral("Acme VPN"));

        // The 1-second poll (shortened here) brings the counters ...
        rig.host.rx = 2048;
        rig.host.tx = 512;
        QTRY_VERIFY_WITH_TIMEOUT(service->traffic().has_value(), 2000);
        QCOMPARE(service->traffic()->downloaded, QStringLiteral("2.0 KB"));
        QCOMPARE(service->traffic()->uploaded, QStringLiteral("512 B"));

        // ... and notices a tunnel that went away.
        rig.host.tunnelUp = false;
        QTRY_COMPARE_WITH_TIMEOUT(service->status(), VpnConnectionStatus::disconnected, 2000);
        QCOMPARE(names(rig.statuses), QStringLiteral("connecting,connected,disconnected"));
        QVERIFY(!service->currentServer());
        QVERIFY(!service->traffic());
        QCOMPARE(service->protocol(), VpnProtocol::openVpn);
        QVERIFY(!rig.preferences.contains(PreferenceKeys::vpnConnectedServer));
        QVERIFY(!rig.preferences.contains(PreferenceKeys::vpnConnectedSince));
        QVERIFY(!rig.preferences.contains(PreferenceKeys::vpnWgAddress));

        // No polling while disconnected.
        const int polls = rig.host.wgCount(QStringLiteral("stats"));
        QTest::qWait(200);
        QCOMPARE(rig.host.wgCount(QStringLiteral("stats")), polls);
    }

    void secondConnectWhileConnectingIsCancelled()
    {
        Rig rig;
        OpenVpnService *service = rig.start();
        QCoro::Task<IVpnService::WireGuardAttempt> first = service->connectWireGuard(paris(), tunnel());
        QCOMPARE(service->status(), VpnConnectionStatus::connecting);
        QCOMPARE(QCoro::waitFor(service->connectWireGuard(paris(), tunnel())).outcome, WgConnectOutcome::cancelled);
        QCOMPARE(QCoro::waitFor(std::move(first)).outcome, WgConnectOutcome::connected);
        QCOMPARE(rig.host.wgCount(QStringLiteral("connect")), 1);
        QCOMPARE(names(rig.statuses), QStringLiteral("connecting,connected"));
    }

    void disconnectDuringHandshakeWaitCancels()
    {
        Rig rig;
        rig.host.handshakeAfterMs = -1; // the tunnel never shakes hands
        OpenVpnService *service = rig.start();

        QCoro::Task<IVpnService::WireGuardAttempt> attemptTask = service->connectWireGuard(paris(), tunnel());
        QTRY_VERIFY_WITH_TIMEOUT(rig.host.wgCount(QStringLiteral("stats")) >= 2, 2000);
        QCoro::waitFor(service->disconnect());
        const IVpnService::WireGuardAttempt attempt = QCoro::waitFor(std::move(attemptTask));
        QCOMPARE(attempt.outcome, WgConnectOutcome::cancelled);

        QCOMPARE(service->status(), VpnConnectionStatus::disconnected);
        QCOMPARE(names(rig.statuses), QStringLiteral("connecting,disconnecting,disconnected"));
        QVERIFY(!service->fallbackPending());
        QVERIFY(!attempt.error);
        // Once by disconnect(), once more by the abandoned attempt.
        QCOMPARE(rig.host.wgCount(QStringLiteral("disconnect")), 2);
    }

    void disconnectingLastsTheWholeSettle()
    {
        // Long enough for Qt to treat an ordinary timer as coarse, which may
        // fire a few percent early.
        constexpr auto settle = 400ms;
        Rig rig;
        rig.timing.disconnectSettle = settle;
        OpenVpnService *service = rig.start();
        QCOMPARE(QCoro::waitFor(service->connectWireGuard(paris(), tunnel())).outcome, WgConnectOutcome::connected);

        QElapsedTimer sinceDisconnecting;
        qint64 heldMs = -1;
        QObject::connect(service, &IVpnService::statusChanged, service, [&](VpnConnectionStatus status) {
            if (status == VpnConnectionStatus::disconnecting)
                sinceDisconnecting.start();
            else if (status == VpnConnectionStatus::disconnected && sinceDisconnecting.isValid())
                heldMs = sinceDisconnecting.elapsed();
        });
        QCoro::waitFor(service->disconnect());
        QCOMPARE(service->status(), VpnConnectionStatus::disconnected);
        QVERIFY2(heldMs >= settle.count(), qPrintable(QStringLiteral("disconnected after %1 ms").arg(heldMs)));
    }

    void failedAttemptWaitsForTheController_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");

        QTest::newRow("up without handshake") << "up"
                                              << "handshake_timeout up:true tx:7 rx:5";
        QTest::newRow("never up") << "down"
                                  << "handshake_timeout up:false tx:7 rx:5";
        QTest::newRow("stats null") << "null"
                                    << "handshake_timeout no-stats";
        QTest::newRow("stats too slow") << "slow"
                                        << "handshake_timeout no-stats";
        QTest::newRow("connect failed") << "error"
                                        << "error:PlatformException(wireguard, Keychain locked: the user did n";
    }

    void failedAttemptWaitsForTheController()
    {
        QFETCH(QString, failure);
        QFETCH(QString, reason);

        Rig rig;
        rig.host.handshakeAfterMs = -1;
        rig.host.rx = 5;
        rig.host.tx = 7;
        if (failure == QLatin1String("down"))
            rig.failStatsWith(QVariantMap{{"up", false}, {"rx", 5}, {"tx", 7}, {"handshakeMs", 0}});
        if (failure == QLatin1String("null"))
            rig.failStatsWith(QVariant());
        if (failure == QLatin1String("slow"))
            rig.failStatsWith(rig.host.statsMap(), 1000);
        if (failure == QLatin1String("error")) {
            rig.host.script(FakeVpnHost::wireGuardChannel, QStringLiteral("connect"),
                            [](const MethodCall &) -> FakeVpnHost::Answer {
                                return {MethodReply::error(QStringLiteral("wireguard"),
                                                           QStringLiteral("Keychain   locked:\n the user did not "
                                                                          "unlock the keychain in time"))};
                            });
        }
        OpenVpnService *service = rig.start();

        QElapsedTimer clock;
        clock.start();
        const IVpnService::WireGuardAttempt attempt = rig.connect();
        QCOMPARE(attempt.outcome, WgConnectOutcome::failed);
        if (failure != QLatin1String("error"))
            QVERIFY(clock.elapsed() >= 600);
        QCOMPARE(attempt.error.value_or(QString()), reason);
        // The controller decides: fall back or abandon.
        QCOMPARE(service->status(), VpnConnectionStatus::connecting);
        QVERIFY(service->fallbackPending());
        QCOMPARE(service->protocol(), VpnProtocol::openVpn);
        QCOMPARE(service->vpnIp(), QString());
        QCOMPARE(rig.host.wgCount(QStringLiteral("disconnect")), 1);

        QCoro::waitFor(service->abandonFallback());
        QCOMPARE(service->status(), VpnConnectionStatus::disconnected);
        QVERIFY(!service->fallbackPending());
        QCOMPARE(names(rig.statuses), QStringLiteral("connecting,disconnected"));
    }

    void refusalsEndQuietly_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("permission") << "vpn_permission_denied"
                                    << "permission_denied";
        QTest::newRow("approval") << "vpn_extension_approval"
                                  << "approval_needed";
        QTest::newRow("app location") << "vpn_app_location"
                                      << "app_location";
    }

    void refusalsEndQuietly()
    {
        QFETCH(QString, code);
        QFETCH(QString, reason);

        Rig rig;
        rig.host.script(FakeVpnHost::wireGuardChannel, QStringLiteral("connect"),
                        [code](const MethodCall &) -> FakeVpnHost::Answer {
                            return {MethodReply::error(code, QStringLiteral("denied")), 30};
                        });
        OpenVpnService *service = rig.start();

        const IVpnService::WireGuardAttempt attempt = rig.connect();
        QCOMPARE(attempt.outcome, WgConnectOutcome::cancelled);
        QCOMPARE(attempt.error, std::optional<QString>(reason));
        QCOMPARE(service->status(), VpnConnectionStatus::disconnected);
        QCOMPARE(names(rig.statuses), QStringLiteral("connecting,disconnected"));
        QVERIFY(!service->fallbackPending());
        QVERIFY(!service->currentServer());
        QCOMPARE(rig.host.wgCount(QStringLiteral("stats")), 1); // only the start-up check
    }

    void staleHandshakeShowsReconnecting()
    {
        Rig rig;
        OpenVpnService *service = rig.start();
        QCOMPARE(rig.connect().outcome, WgConnectOutcome::connected);
        rig.host.rx = 4096;
        rig.host.tx = 1024;
        QTRY_VERIFY_WITH_TIMEOUT(service->traffic().has_value(), 2000);
        const QDateTime since = *service->connectedSince();

        rig.host.handshakeMs = nowMs() - 181000;
        QTRY_COMPARE_WITH_TIMEOUT(service->status(), VpnConnectionStatus::connecting, 2000);
        QVERIFY(!service->traffic());
        QCOMPARE(service->currentServer()->id, QStringLiteral("fr-1"));

        rig.host.handshakeMs = nowMs();
        QTRY_COMPARE_WITH_TIMEOUT(service->status(), VpnConnectionStatus::connected, 2000);
        QCOMPARE(*service->connectedSince(), since);
        QTRY_VERIFY_WITH_TIMEOUT(service->traffic().has_value(), 2000);
        QCOMPARE(names(rig.statuses), QStringLiteral("connecting,connected,connecting,connected"));
    }

    void failedStatisticsReadKeepsALiveTunnel_data()
    {
        QTest::addColumn<bool>("errorReply"); // else: an answer that is not a statistics map
        QTest::newRow("error reply") << true;
        QTest::newRow("unusable answer") << false;
    }

    // A status sync whose statistics read fails must not end a tunnel the
    // host still runs: only an answer saying it is down does.
    void failedStatisticsReadKeepsALiveTunnel()
    {
        QFETCH(bool, errorReply);
        Rig rig;
        OpenVpnService *service = rig.start();
        QCOMPARE(rig.connect().outcome, WgConnectOutcome::connected);
        const qsizetype statusesBefore = rig.statuses.size();

        rig.host.script(FakeVpnHost::wireGuardChannel, QStringLiteral("stats"),
                        [errorReply](const MethodCall &) -> FakeVpnHost::Answer {
                            if (errorReply)
                                return {MethodReply::error(QStringLiteral("wireguard"), QStringLiteral("busy"))};
                            return {MethodReply::success(QStringLiteral("garbage"))};
                        });
        QCOMPARE(QCoro::waitFor(service->refreshStatus()), VpnConnectionStatus::connected);
        QCOMPARE(service->protocol(), VpnProtocol::wireGuard);
        QCOMPARE(service->currentServer()->id, QStringLiteral("fr-1"));
        QVERIFY(rig.preferences.contains(PreferenceKeys::vpnConnectedServer));
        QCOMPARE(rig.statuses.size(), statusesBefore);

        // A real "down" still ends it.
        rig.host.script(FakeVpnHost::wireGuardChannel, QStringLiteral("stats"), {});
        rig.host.tunnelUp = false;
        QCOMPARE(QCoro::waitFor(service->refreshStatus()), VpnConnectionStatus::disconnected);
    }

    void restoresARunningTunnelAfterRestart_data()
    {
        QTest::addColumn<bool>("connectedServerStored");
        QTest::addColumn<bool>("lastServerStored");
        QTest::addColumn<bool>("systemKnowsStart");
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("since"); // "system", "stored" or "now"

        QTest::newRow("stored server, system's start") << true << true << true << "fr-1"
                                                       << "system";
        QTest::newRow("last server as fallback") << false << true << true << "de-1"
                                                 << "system";
        QTest::newRow("stored start without the system's") << true << false << false << "fr-1"
                                                           << "stored";
        QTest::newRow("nothing stored") << false << false << false << ""
                                        << "now";
    }

    void restoresARunningTunnelAfterRestart()
    {
        QFETCH(bool, connectedServerStored);
        QFETCH(bool, lastServerStored);
        QFETCH(bool, systemKnowsStart);
        QFETCH(QString, serverId);
        QFETCH(QString, since);

        Rig rig;
        const qint64 systemSince = nowMs() - 3600000;
        const qint64 storedSince = nowMs() - 7200000;
        VpnServer berlin = paris();
        berlin.id = QStringLiteral("de-1");
        berlin.name = QStringLiteral("Berlin");
        if (connectedServerStored) {
            rig.preferences.setString(PreferenceKeys::vpnConnectedServer, serverJson(paris()));
            rig.preferences.setInt(PreferenceKeys::vpnConnectedSince, storedSince);
        }
        if (lastServerStored)
            rig.preferences.setString(PreferenceKeys::vpnLastServer, serverJson(berlin));
        rig.preferences.setString(PreferenceKeys::vpnWgAddress, QStringLiteral("10.8.0.9"));
        rig.preferences.setString(PreferenceKeys::vpnRealIp, QStringLiteral("198.51.100.4"));
        rig.host.tunnelUp = true;
        rig.host.handshakeMs = nowMs() - 10000;
        rig.host.connectedSinceMs = systemKnowsStart ? systemSince : 0;

        const qint64 before = nowMs();
        OpenVpnService *service = rig.start();

        QCOMPARE(service->status(), VpnConnectionStatus::connected);
        QCOMPARE(names(rig.statuses), QStringLiteral("connected"));
        QCOMPARE(service->protocol(), VpnProtocol::wireGuard);
        QCOMPARE(service->vpnIp(), QStringLiteral("10.8.0.9"));
        QCOMPARE(service->currentServer() ? service->currentServer()->id : QString(), serverId);
        const qint64 restored = service->connectedSince()->toMSecsSinceEpoch();
        if (since == QLatin1String("system"))
            QCOMPARE(restored, systemSince);
        else if (since == QLatin1String("stored"))
            QCOMPARE(restored, storedSince);
        else
            QVERIFY(restored >= before);
        // Through the tunnel the lookup would see the server: the cached address stays.
        QCOMPARE(service->realIp(), QStringLiteral("198.51.100.4"));
        QCOMPARE(rig.echo.requests().size(), 0);
        // The poll runs.
        const int polls = rig.host.wgCount(QStringLiteral("stats"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.host.wgCount(QStringLiteral("stats")) >= polls + 2, 2000);
        QCOMPARE(service->status(), VpnConnectionStatus::connected);
    }

    void publicAddress_data()
    {
        QTest::addColumn<QString>("echo"); // "answer", "500", "closed", "hold", "no-ip"
        QTest::addColumn<QString>("cached");
        QTest::addColumn<QString>("realIp");
        QTest::addColumn<QString>("storedAfter");

        QTest::newRow("answer is kept") << "answer"
                                        << ""
                                        << "203.0.113.7"
                                        << "203.0.113.7";
        QTest::newRow("answer replaces the cache") << "answer"
                                                   << "198.51.100.4"
                                                   << "203.0.113.7"
                                                   << "203.0.113.7";
        QTest::newRow("no network, no cache") << "closed"
                                              << ""
                                              << "Unavailable"
                                              << "";
        QTest::newRow("no network, cached") << "closed"
                                            << "198.51.100.4"
                                            << "198.51.100.4"
                                            << "198.51.100.4";
        QTest::newRow("too slow, cached") << "hold"
                                          << "198.51.100.4"
                                          << "198.51.100.4"
                                          << "198.51.100.4";
        QTest::newRow("error status gives nothing") << "500"
                                                    << "198.51.100.4"
                                                    << ""
                                                    << "198.51.100.4";
        QTest::newRow("body without ip") << "no-ip"
                                         << ""
                                         << ""
                                         << "";
    }

    void publicAddress()
    {
        QFETCH(QString, echo);
        QFETCH(QString, cached);
        QFETCH(QString, realIp);
        QFETCH(QString, storedAfter);

        Rig rig;
        if (!cached.isEmpty())
            rig.preferences.setString(PreferenceKeys::vpnRealIp, cached);
        if (echo == QLatin1String("closed"))
            rig.echoUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/ip").arg(closedPort()));
        rig.echo.setHandler([echo](const HttpRequest &) {
            if (echo == QLatin1String("500"))
                return HttpAnswer::json(500, QJsonObject{{QStringLiteral("error"), QStringLiteral("down")}});
            if (echo == QLatin1String("hold"))
                return HttpAnswer::hold();
            if (echo == QLatin1String("no-ip"))
                return HttpAnswer::json(200, QJsonObject{{QStringLiteral("address"), QStringLiteral("1.2.3.4")}});
            return HttpAnswer::json(200, QJsonObject{{QStringLiteral("ip"), QStringLiteral("203.0.113.7")}});
        });
        OpenVpnService *service = rig.start();

        QTRY_COMPARE_WITH_TIMEOUT(service->realIp(), realIp, 3000);
        if (realIp.isEmpty())
            QTest::qWait(rig.timing.ipLookupLimit.count() + 200);
        QCOMPARE(service->realIp(), realIp);
        QCOMPARE(rig.preferences.getString(PreferenceKeys::vpnRealIp).value_or(QString()), storedAfter);
        if (echo != QLatin1String("closed")) {
            QCOMPARE(rig.echo.requests().size(), 1);
            QCOMPARE(rig.echo.requests().first().path, QStringLiteral("/ip?format=json"));
        }
    }

    void openVpnPathEndsCleanly()
    {
        Rig rig;
        OpenVpnService *service = rig.start();

        const std::optional<Failure> empty = QCoro::waitFor(
            capturedVoid(service->connect(paris(), QString(), QStringLiteral("user"), QStringLiteral("secret"))));
        QCOMPARE(empty ? empty->text() : QString(), QStringLiteral("OpenVPN configuration is required"));
        QCOMPARE(names(rig.statuses), QString());

        // This build has no OpenVPN engine: the attempt starts and ends.
        const std::optional<Failure> started =
            QCoro::waitFor(capturedVoid(service->connect(paris(), QStringLiteral("client\nremote 127.0.0.1 1194"),
                                                         QStringLiteral("user"), QStringLiteral("secret"))));
        QVERIFY(!started);
        QTRY_COMPARE_WITH_TIMEOUT(service->status(), VpnConnectionStatus::disconnected, 2000);
        QCOMPARE(names(rig.statuses), QStringLiteral("connecting,disconnected"));
        QVERIFY(!service->currentServer());
    }

    void idleReportIsIgnoredRightAfterAConnect()
    {
        // A failed WireGuard attempt leaves `connecting` with a pending fallback;
        // the OpenVPN engine's `idle` only ends it outside the start window.
        Rig rig;
        rig.host.handshakeAfterMs = -1;
        OpenVpnService *service = rig.start();
        QCOMPARE(rig.connect().outcome, WgConnectOutcome::failed);

        *rig.clockOffsetMs = 5000;
        QCOMPARE(QCoro::waitFor(service->refreshStatus()), VpnConnectionStatus::connecting);
        *rig.clockOffsetMs = 25000;
        QCOMPARE(QCoro::waitFor(service->refreshStatus()), VpnConnectionStatus::disconnected);
        QVERIFY(!service->fallbackPending());
    }

    void unsupportedWireGuardTouchesNothing()
    {
        Rig rig;
        rig.host.supported = false;
        OpenVpnService *service = rig.start();

        const IVpnService::WireGuardAttempt attempt = rig.connect();
        QCOMPARE(attempt.outcome, WgConnectOutcome::failed);
        QCOMPARE(attempt.error, std::optional<QString>(QStringLiteral("unsupported")));
        QCOMPARE(service->wireGuardUnsupportedReason(), std::optional<QString>(QStringLiteral("engine")));
        QCOMPARE(QCoro::waitFor(service->wireGuardPublicKey()).key, std::nullopt);
        QCOMPARE(service->status(), VpnConnectionStatus::disconnected);
        QCOMPARE(names(rig.statuses), QString());
        QCOMPARE(rig.host.wgCount(QStringLiteral("connect")), 0);
        QCOMPARE(rig.host.wgCount(QStringLiteral("publicKey")), 0);
    }

    void disposeClosesTheStatusStream()
    {
        Rig rig;
        OpenVpnService *service = rig.start();
        QCOMPARE(rig.connect().outcome, WgConnectOutcome::connected);
        service->dispose();
        QCoro::waitFor(service->disconnect());
        QCOMPARE(service->status(), VpnConnectionStatus::disconnected);
        QCOMPARE(names(rig.statuses), QStringLiteral("connecting,connected"));
        const int polls = rig.host.wgCount(QStringLiteral("stats"));
        QTest::qWait(150);
        QCOMPARE(rig.host.wgCount(QStringLiteral("stats")), polls);
    }
    // The service goes away while its WireGuard attempt waits for the host,
    // at the start and during the handshake wait: the attempt ends as
    // cancelled and touches nothing of the gone service.
    void serviceGoneDuringAConnectEndsItQuietly_data()
    {
        QTest::addColumn<QString>("heldCall");
        QTest::newRow("start") << QStringLiteral("wg.connect");
        QTest::newRow("handshake wait") << QStringLiteral("wg.stats");
    }
    void serviceGoneDuringAConnectEndsItQuietly()
    {
        QFETCH(QString, heldCall);
        Rig rig;
        rig.start();
        rig.host.holdCalls.insert(heldCall);
        QCoro::Task<IVpnService::WireGuardAttempt> connecting = rig.service->connectWireGuard(paris(), tunnel());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.host.held.isEmpty(), 2000);
        rig.service.reset();
        rig.host.releaseHeld();
        QCOMPARE(QCoro::waitFor(std::move(connecting)).outcome, WgConnectOutcome::cancelled);
    }
};

QTEST_GUILESS_MAIN(TestVpnService)
#include "tst_vpnservice.moc"
