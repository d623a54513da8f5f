// The safety nets at start and quit, the application delegate, and every
// channel's tolerance of malformed arguments.

#include "hostfixture.h"

#include "appdelegate.h"
#include "macvpnsafety.h"
#include "vpncontrolchannel.h"
#include "wireguardchannel.h"

#include <QGuiApplication>
#include <QWindow>

using namespace Corvane;

class TestMacVpnSafety : public QObject
{
    Q_OBJECT

private:
    struct Host : HostFixture
    {
        Host() { safety.attach(&messenger, preferences(), activator.get()); }
        MacVpnSafety safety;
    };

    static std::optional<VpnConfiguration> find(const QList<VpnConfiguration> &list, const QUuid &identifier)
    {
        for (const VpnConfiguration &configuration : list) {
            if (configuration.identifier == identifier)
                return configuration;
        }
        return std::nullopt;
    }

private Q_SLOTS:
    void housekeepingRemovesStraysAndTurnsOffIncludeAllNetworks()
    {
        HostFixture host;
        VpnConfiguration ours = tunnelConfiguration();
        ours.tunnelProtocol->includeAllNetworks = true;
        const VpnConfiguration suffixed = tunnelConfiguration(TunnelConfigurations::providerBundleIdentifier + ".old");
        const VpnConfiguration earlierBuild = tunnelConfiguration(QStringLiteral("app.corvane.client.legacy"));
        const VpnConfiguration foreign = tunnelConfiguration(QStringLiteral("com.example.vpn.tunnel"));
        VpnConfiguration otherKind = tunnelConfiguration();
        otherKind.tunnelProtocol.reset();
        otherKind.otherProtocol = QJsonObject{{QStringLiteral("type"), QStringLiteral("ikev2")}};
        for (const VpnConfiguration &configuration : {ours, suffixed, earlierBuild, foreign, otherKind})
            QVERIFY(host.seed(configuration));
        // Only our own identifier has a tunnel provider here.
        QVERIFY(host.preferences()->connection(suffixed.identifier)->startVpnTunnel({}));
        MacVpnSafety safety;
        safety.attach(&host.messenger, host.preferences(), host.activator.get());
        QTRY_COMPARE(host.stored().size(), 3);
        const QList<VpnConfiguration> left = host.stored();
        QVERIFY(find(left, ours.identifier));
        QVERIFY(!find(left, ours.identifier)->tunnelProtocol->includeAllNetworks);
        QVERIFY(find(left, foreign.identifier) == foreign);
        QVERIFY(find(left, otherKind.identifier) == otherKind);
    }

    void closeDownStopsTunnelsAndSavesOnDemandOff()
    {
        Host host;
        VpnConfiguration configuration = tunnelConfiguration();
        armOnDemand(configuration);
        QVERIFY(host.seed(configuration));
        QTRY_COMPARE(host.statusOf(configuration.identifier), VpnConnection::Status::Connected);

        QElapsedTimer clock;
        clock.start();
        bool done = false;
        host.safety.closeDown([&] { done = true; });
        QTRY_VERIFY(done);
        QVERIFY2(clock.elapsed() < 2000, QByteArray::number(clock.elapsed()));
        const VpnConfiguration saved = host.stored().first();
        QVERIFY(!saved.onDemandEnabled);
        QCOMPARE(saved.onDemandRules.size(), 1); // nothing is removed
        QCOMPARE(saved.tunnelProtocol->providerConfiguration->value(DeviceKeyReference::referenceEntry),
                 QVariant(DeviceKeyReference::deviceKey));
        QTRY_COMPARE(host.statusOf(configuration.identifier), VpnConnection::Status::Disconnected);
        QTest::qWait(1200); // on-demand does not bring it back
        QCOMPARE(host.statusOf(configuration.identifier), VpnConnection::Status::Disconnected);
    }

    void closeDownEndsAfterThreeSecondsWhenThePreferencesHang()
    {
        Host host;
        VpnConfiguration configuration = tunnelConfiguration();
        armOnDemand(configuration);
        QVERIFY(host.seed(configuration));
        host.preferences()->setLatency(std::chrono::seconds(20));
        QElapsedTimer clock;
        clock.start();
        int finished = 0;
        host.safety.closeDown([&] { ++finished; });
        QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 5000);
        QVERIFY2(clock.elapsed() >= 2900 && clock.elapsed() < 4500, QByteArray::number(clock.elapsed()));
    }

    void removeEverythingDeletesOursAndStraysThenDeactivates()
    {
        Host host;
        QVERIFY(host.call(MacVpnSafety::channelName, "removeEverything").isSuccess());
        QCOMPARE(host.extensionManager->last()->kind(), SystemExtensionRequest::Kind::Deactivation);

        const VpnConfiguration foreign = tunnelConfiguration(QStringLiteral("com.example.vpn.tunnel"));
        for (const VpnConfiguration &configuration :
             {tunnelConfiguration(), tunnelConfiguration(QStringLiteral("app.corvane.client.legacy")), foreign})
            QVERIFY(host.seed(configuration));
        QVERIFY(host.call(MacVpnSafety::channelName, "removeEverything").isSuccess());
        QCOMPARE(host.stored(), QList<VpnConfiguration>{foreign});
        QCOMPARE(host.extensionManager->requests.size(), 2);
        QCOMPARE(host.call(MacVpnSafety::channelName, "status").kind, MethodReply::Kind::NotImplemented);
    }

    void delegateRunsTheCloseDownOnceAndReopensTheWindow()
    {
        HostFixture host;
        MacVpnSafety safety;
        safety.attach(&host.messenger, host.preferences(), host.activator.get());
        QWindow window;
        int terminated = 0;
        AppDelegate delegate(&window, safety, [&] { ++terminated; });
        QVERIFY(!delegate.shouldTerminateAfterLastWindowClosed());
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());

        QVERIFY(delegate.shouldHandleReopen(false));
        QVERIFY(window.isVisible());
        window.close();
        QVERIFY(!window.isVisible());
        QVERIFY(delegate.shouldHandleReopen(true));
        QVERIFY(!window.isVisible());

        QCOMPARE(delegate.shouldTerminate(), AppDelegate::TerminateReply::Later);
        QCOMPARE(delegate.shouldTerminate(), AppDelegate::TerminateReply::Now);
        QTRY_COMPARE(terminated, 1);
        QTest::qWait(50);
        QCOMPARE(terminated, 1);
    }

    void quitRequestsNeverCloseTheWindow()
    {
        // The application would close every window to quit; the client's
        // window hides on close, so a quit must not go that way.
        HostFixture host;
        MacVpnSafety safety;
        safety.attach(&host.messenger, host.preferences(), host.activator.get());
        QWindow window;
        window.show();
        int terminated = 0;
        AppDelegate delegate(&window, safety, [&] { ++terminated; });
        QEvent quit(QEvent::Quit);
        QVERIFY(QCoreApplication::sendEvent(QCoreApplication::instance(), &quit));
        QCOMPARE(terminated, 0);
        // Asked again during the close-down: ends at once.
        QVERIFY(QCoreApplication::sendEvent(QCoreApplication::instance(), &quit));
        QCOMPARE(terminated, 1);
        QVERIFY(window.isVisible());
    }

    void malformedArgumentsNeverBreakAChannel_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("arguments");
        const QString huge(1 << 20, QLatin1Char('x'));
        const QList<std::pair<const char *, QVariant>> shapes{
            {"null", QVariant()},
            {"integer", QVariant(qint64(42))},
            {"string", QVariant(huge)},
            {"list", QVariant(QVariantList{1, QStringLiteral("a"), QVariant()})},
            {"wrong types",
             QVariant(QVariantMap{{"enabled", "true"},
                                  {"noticeBody", 7},
                                  {"noticeTitle", QVariantList{}},
                                  {"endpoint", QVariantMap{{"a", 1}}},
                                  {"dns", QVariantMap{}},
                                  {"mtu", 1.5},
                                  {"label", true},
                                  {"address", QVariantList{QVariantList{}}}})},
            {"huge strings",
             QVariant(QVariantMap{{"enabled", true},
                                  {"noticeBody", huge},
                                  {"noticeTitle", huge},
                                  {"endpoint", huge},
                                  {"address", huge},
                                  {"dns", QVariantList{huge, huge}},
                                  {"peerPublicKey", huge},
                                  {"label", huge},
                                  {"allowedIps", huge}})},
        };
        const QList<std::pair<QString, QStringList>> methods{
            {WireGuardChannel::channelName, {"isSupported", "publicKey", "connect", "stats", "disconnect", "forget"}},
            {VpnControlChannel::channelName,
             {"getState", "setAutoConnect", "setKillSwitch", "blockReconnects", "removeConfiguration"}},
            {MacVpnSafety::channelName, {"removeEverything", "quit"}},
        };
        for (const auto &[channel, names] : methods) {
            for (const QString &method : names) {
                for (const auto &[shape, value] : shapes)
                    QTest::addRow("%s %s", qPrintable(method), shape) << channel << method << value;
            }
        }
    }

    void malformedArgumentsNeverBreakAChannel()
    {
        QFETCH(QString, channel);
        QFETCH(QString, method);
        QFETCH(QVariant, arguments);
        Host host;
        WireGuardChannel wireGuard(&host.messenger, host.preferences(), host.deviceKey.get(), host.activator.get());
        VpnControlChannel control(&host.messenger, host.preferences(), host.sharedDir());
        QVERIFY(host.seed(tunnelConfiguration()));
        host.activator->ensureActivated([](const QString &, const QString &) {});
        QTRY_VERIFY(host.extensionManager->last());
        host.extensionManager->finish();

        const Reply reply = host.call(channel, method, arguments);
        QCOMPARE(reply.count, 1);
        QVERIFY2(
            reply.kind == MethodReply::Kind::Success
                || (reply.kind == MethodReply::Kind::Error
                    && (reply.code == QLatin1String("wireguard") || reply.code == QLatin1String("vpn_configuration"))),
            qPrintable(reply.code + QLatin1Char(' ') + reply.message.left(200)));
        QVERIFY(reply.message.size() < 1000);
        // The channel still answers normally afterwards.
        QVERIFY(host.call(VpnControlChannel::channelName, "getState").isSuccess());
    }

    void callsAfterTheHandlerIsGoneAreNotImplemented()
    {
        HostFixture host;
        {
            VpnControlChannel control(&host.messenger, host.preferences(), host.sharedDir());
            QVERIFY(host.call(VpnControlChannel::channelName, "getState").isSuccess());
        }
        QCOMPARE(host.call(VpnControlChannel::channelName, "getState").kind, MethodReply::Kind::NotImplemented);
    }
};

QTEST_MAIN(TestMacVpnSafety)
#include "tst_macvpnsafety.moc"
