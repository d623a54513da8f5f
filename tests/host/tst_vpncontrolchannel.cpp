// "app.corvane.client/vpn" through the messenger, against the real system
// layer in a temp dir.

#include "hostfixture.h"

#include "shareddefaults.h"
#include "tunnelstate.h"
#include "vpncontrolchannel.h"

using namespace Corvane;

namespace {

const QString channel = VpnControlChannel::channelName;

const QVariantMap noConfiguration{{"configInstalled", false},
                                  {"onDemand", false},
                                  {"killSwitch", false},
                                  {"killSwitchWanted", false},
                                  {"status", QStringLiteral("disconnected")}};

} // namespace

class TestVpnControlChannel : public QObject
{
    Q_OBJECT

private:
    struct Host : HostFixture
    {
        Host()
            : channel(&messenger, preferences(), sharedDir())
        {}
        SharedDefaults defaults() const { return SharedDefaults(sharedDir(), TunnelConfigurations::appGroup); }
        VpnConfiguration only() const { return stored().value(0); }
        VpnControlChannel channel;
    };

private Q_SLOTS:
    void withoutConfiguration()
    {
        Host host;
        Reply state = host.call(channel, "getState");
        QVERIFY(state.isSuccess());
        QCOMPARE(state.map(), noConfiguration);

        host.defaults().setValue(QStringLiteral("vpnKillSwitch"), true);
        QCOMPARE(host.call(channel, "getState").map().value(QStringLiteral("killSwitchWanted")), QVariant(true));

        // Disarming clears the extension's failure even without a configuration.
        host.defaults().setValue(QStringLiteral("vpnTunnelFailure"), QStringLiteral("handshake"));
        QVERIFY(host.call(channel, "setAutoConnect", QVariantMap{{"enabled", false}}).isSuccess());
        QVERIFY(!host.defaults().contains(QStringLiteral("vpnTunnelFailure")));
        QCOMPARE(host.call(channel, "status").kind, MethodReply::Kind::NotImplemented);
    }

    void loadFailureIsAConfigurationError()
    {
        Host host;
        host.preferencesStore->failReads = true;
        for (const char *method :
             {"getState", "setAutoConnect", "setKillSwitch", "blockReconnects", "removeConfiguration"}) {
            const Reply reply = host.call(channel, QString::fromLatin1(method));
            QCOMPARE(reply.count, 1);
            QCOMPARE(reply.kind, MethodReply::Kind::Error);
            QCOMPARE(reply.code, QStringLiteral("vpn_configuration"));
            QCOMPARE(reply.message, QStringLiteral("read refused"));
            QCOMPARE(reply.value, QVariant());
        }
    }

    void armingOnDemand()
    {
        Host host;
        VpnConfiguration configuration = tunnelConfiguration();
        configuration.onDemandEnabled = true;
        configuration.onDemandRules = {{OnDemandRule::Action::EvaluateConnection, OnDemandRule::InterfaceType::WiFi}};
        QVERIFY(host.seed(configuration));
        QCOMPARE(host.call(channel, "getState").map().value(QStringLiteral("onDemand")), QVariant(false));

        const Reply armed =
            host.call(channel, "setAutoConnect", QVariantMap{{"enabled", true}, {"noticeBody", QString()}});
        QVERIFY(armed.isSuccess());
        QCOMPARE(armed.map().value(QStringLiteral("onDemand")), QVariant(true));
        QCOMPARE(host.only().onDemandRules, OnDemandRules{OnDemandRule::connectOnAnyInterface()});
        QVERIFY(!host.defaults().contains(QStringLiteral("vpnFailureNoticeBody")));
        // On-demand brings the tunnel up by itself.
        QTRY_COMPARE(host.call(channel, "getState").map().value(QStringLiteral("status")), QVariant("connected"));
        const QVariantMap state = host.call(channel, "getState").map();
        QVERIFY(qAbs(state.value(QStringLiteral("connectedSince")).toLongLong() - QDateTime::currentMSecsSinceEpoch())
                < 5000);

        const Reply disarmed = host.call(channel, "setAutoConnect", QVariantMap{{"enabled", false}});
        QCOMPARE(disarmed.map().value(QStringLiteral("onDemand")), QVariant(false));
        QVERIFY(!host.only().onDemandEnabled);
        QCOMPARE(host.only().onDemandRules.size(), 1); // the rules stay

        QVERIFY(host.call(channel, "setAutoConnect",
                          QVariantMap{{"enabled", true},
                                      {"noticeTitle", 5},
                                      {"noticeBody", QStringLiteral("Could not reconnect")}})
                    .isSuccess());
        QCOMPARE(host.defaults().stringValue(QStringLiteral("vpnFailureNoticeTitle")), QString());
        QCOMPARE(host.defaults().stringValue(QStringLiteral("vpnFailureNoticeBody")),
                 QStringLiteral("Could not reconnect"));
    }

    void armingIsRefusedWithoutUsableCredentials()
    {
        Host host;
        QVariantMap provider = wireGuardProviderConfiguration();
        provider.insert(QStringLiteral("wgEndpoint"), QString());
        const VpnConfiguration configuration =
            tunnelConfiguration(TunnelConfigurations::providerBundleIdentifier, provider);
        QVERIFY(host.seed(configuration));
        const Reply reply = host.call(channel, "setAutoConnect", QVariantMap{{"enabled", true}});
        QVERIFY(reply.isSuccess());
        QCOMPARE(reply.map().value(QStringLiteral("onDemand")), QVariant(false));
        QVERIFY(host.only() == configuration);
    }

    void killSwitchRecordsTheWishButNeverTurnsTheFlagOn()
    {
        Host host;
        QVERIFY(host.call(channel, "setKillSwitch", QVariantMap{{"enabled", true}}).isSuccess());
        QVERIFY(host.defaults().boolValue(QStringLiteral("vpnKillSwitch")));

        VpnConfiguration configuration = tunnelConfiguration();
        configuration.tunnelProtocol->includeAllNetworks = true;
        QVERIFY(host.seed(configuration));
        Reply reply = host.call(channel, "setKillSwitch", QVariantMap{{"enabled", true}});
        QCOMPARE(reply.map().value(QStringLiteral("killSwitch")), QVariant(true));    // already equal: unchanged
        reply = host.call(channel, "setKillSwitch", QVariantMap{{"enabled", "yes"}}); // not a Boolean: false
        QCOMPARE(reply.map().value(QStringLiteral("killSwitch")), QVariant(false));
        QCOMPARE(reply.map().value(QStringLiteral("killSwitchWanted")), QVariant(false));
        reply = host.call(channel, "setKillSwitch", QVariantMap{{"enabled", true}});
        QCOMPARE(reply.map().value(QStringLiteral("killSwitch")), QVariant(false));
        QCOMPARE(reply.map().value(QStringLiteral("killSwitchWanted")), QVariant(true));
        QVERIFY(!host.only().tunnelProtocol->includeAllNetworks);
    }

    // Where the tunnel service enforces it: the wish while disconnected (the
    // next tunnel comes up with it), what the tunnel reported while connected.
    void killSwitchStateIsWhatTheTunnelEnforces()
    {
        HostFixture host;
        VpnControlChannel enforcing(&host.messenger, host.preferences(), host.sharedDir(), true);
        VpnConfiguration configuration = tunnelConfiguration();
        const auto manager = host.seed(configuration);
        QVERIFY(manager);
        Reply reply = host.call(channel, "setKillSwitch", QVariantMap{{"enabled", true}});
        QCOMPARE(reply.map().value(QStringLiteral("killSwitch")), QVariant(true));
        QVERIFY(!host.stored().value(0).tunnelProtocol->includeAllNetworks);

        QVERIFY(!manager->connection()->startVpnTunnel({}));
        QTRY_COMPARE(host.statusOf(configuration.identifier), VpnConnection::Status::Connected);
        // A tunnel that did not report the kill switch is not shown guarded.
        QCOMPARE(host.call(channel, "getState").map().value(QStringLiteral("killSwitch")), QVariant(false));
        SharedDefaults(host.sharedDir(), TunnelConfigurations::appGroup)
            .setValue(QStringLiteral("vpnKillSwitchEnforced"), true);
        QCOMPARE(host.call(channel, "getState").map().value(QStringLiteral("killSwitch")), QVariant(true));

        reply = host.call(channel, "setKillSwitch", QVariantMap{{"enabled", false}});
        QCOMPARE(reply.map().value(QStringLiteral("killSwitchWanted")), QVariant(false));
    }

    void blockReconnectsBlanksTheCredentials()
    {
        Host host;
        VpnConfiguration configuration = tunnelConfiguration();
        armOnDemand(configuration);
        QVERIFY(host.seed(configuration));
        QTRY_COMPARE(host.statusOf(configuration.identifier), VpnConnection::Status::Connected);
        host.defaults().setValue(QStringLiteral("vpnTunnelFailure"), QStringLiteral("peer_unreachable"));

        const Reply reply = host.call(channel, "blockReconnects");
        QVERIFY(reply.isSuccess());
        QCOMPARE(reply.map().value(QStringLiteral("onDemand")), QVariant(false));
        const VpnConfiguration blocked = host.only();
        const QVariantMap provider = *blocked.tunnelProtocol->providerConfiguration;
        QCOMPARE(provider.value(DeviceKeyReference::referenceEntry), QVariant(QString()));
        QVERIFY(!provider.contains(QStringLiteral("username")));
        QCOMPARE(provider.value(QStringLiteral("wgEndpoint")),
                 configuration.tunnelProtocol->providerConfiguration->value("wgEndpoint"));
        QVERIFY(!blocked.onDemandEnabled);
        QVERIFY(!host.defaults().contains(QStringLiteral("vpnTunnelFailure")));
        TunnelProviderManager manager(host.preferences(), blocked);
        QVERIFY(!TunnelState::hasUsableCredentials(manager));
        // Arming now is refused.
        QCOMPARE(host.call(channel, "setAutoConnect", QVariantMap{{"enabled", true}}).map().value("onDemand"),
                 QVariant(false));
    }

    void blockReconnectsBlanksOpenVpnCredentialsThatArePresent()
    {
        Host host;
        const VpnConfiguration configuration =
            tunnelConfiguration(TunnelConfigurations::providerBundleIdentifier,
                                {{"config", QByteArray("remote 127.0.0.1\nauth-user-pass\n")},
                                 {"username", QByteArray("user")},
                                 {"password", QByteArray("secret")}});
        QVERIFY(host.seed(configuration));
        QVERIFY(host.call(channel, "blockReconnects").isSuccess());
        const QVariantMap provider = *host.only().tunnelProtocol->providerConfiguration;
        QCOMPARE(provider.value(QStringLiteral("username")), QVariant(QByteArray()));
        QCOMPARE(provider.value(QStringLiteral("password")), QVariant(QByteArray()));
        QVERIFY(!provider.contains(QStringLiteral("wgPrivateKey")));
        QVERIFY(!provider.value(QStringLiteral("config")).toByteArray().isEmpty());
    }

    void failureReporting_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("onDemand");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QVariant>("reported");
        QTest::newRow("handshake while connected") << "handshake" << false << true << true << QVariant("handshake");
        QTest::newRow("handshake while down, on-demand on") << "handshake" << true << false << true << QVariant();
        QTest::newRow("extension reason while down")
            << "peer_unreachable" << true << false << true << QVariant("peer_unreachable");
        QTest::newRow("reason without on-demand") << "peer_unreachable" << false << false << true << QVariant();
        QTest::newRow("reason while connected") << "peer_unreachable" << true << true << true << QVariant();
        QTest::newRow("no credentials, on-demand on") << "" << true << false << false << QVariant("credentials");
        QTest::newRow("nothing wrong") << "" << true << false << true << QVariant();
    }

    void failureReporting()
    {
        QFETCH(QString, failure);
        QFETCH(bool, onDemand);
        QFETCH(bool, connected);
        QFETCH(bool, usable);
        QFETCH(QVariant, reported);
        Host host;
        QVariantMap provider = wireGuardProviderConfiguration();
        if (!usable)
            provider.insert(QStringLiteral("wgPrivateKey"), QString());
        VpnConfiguration configuration = tunnelConfiguration(TunnelConfigurations::providerBundleIdentifier, provider);
        if (onDemand) {
            armOnDemand(configuration);
            configuration.enabled = false; // on-demand stays on, nothing brings the tunnel up
        }
        const auto manager = host.seed(configuration);
        if (connected) {
            configuration.enabled = true;
            QVERIFY(host.seed(configuration));
            QVERIFY(!manager->connection()->startVpnTunnel({}));
            QTRY_COMPARE(manager->connection()->status(), VpnConnection::Status::Connected);
        }
        if (!failure.isEmpty())
            host.defaults().setValue(QStringLiteral("vpnTunnelFailure"), failure);
        const QVariantMap state = host.call(channel, "getState").map();
        QCOMPARE(state.value(QStringLiteral("failure")), reported);
        QCOMPARE(state.contains(QStringLiteral("failure")), reported.isValid());
        QCOMPARE(state.value(QStringLiteral("status")), QVariant(connected ? "connected" : "disconnected"));
    }

    void removeConfigurationClearsEverything()
    {
        Host host;
        const VpnConfiguration configuration = tunnelConfiguration();
        const auto manager = host.seed(configuration);
        QVERIFY(!manager->connection()->startVpnTunnel({}));
        // Up and handshaken: the tunnel has written its own keys by now.
        QTRY_VERIFY(host.defaults().contains(QStringLiteral("connected_on")));
        for (const char *key : {"vpnKillSwitch", "vpnTunnelFailure", "vpnFailureNoticeTitle", "vpnFailureNoticeBody",
                                "connectionUpdate", "connected_on"})
            host.defaults().setValue(QString::fromLatin1(key), QStringLiteral("x"));
        const Reply reply = host.call(channel, "removeConfiguration");
        QVERIFY(reply.isSuccess());
        QCOMPARE(reply.map(), noConfiguration);
        QVERIFY(host.stored().isEmpty());
        QCOMPARE(manager->connection()->status(), VpnConnection::Status::Invalid);
        for (const char *key : {"vpnKillSwitch", "vpnTunnelFailure", "vpnFailureNoticeTitle", "connected_on"})
            QVERIFY(!host.defaults().contains(QString::fromLatin1(key)));
    }

    void saveFailureIsAConfigurationError()
    {
        Host host;
        QVERIFY(host.seed(tunnelConfiguration()));
        host.preferencesStore->failWrites = true;
        const Reply reply = host.call(channel, "setAutoConnect", QVariantMap{{"enabled", true}});
        QCOMPARE(reply.code, QStringLiteral("vpn_configuration"));
        QCOMPARE(reply.message, QStringLiteral("write refused"));
    }
};

QTEST_GUILESS_MAIN(TestVpnControlChannel)
#include "tst_vpncontrolchannel.moc"
