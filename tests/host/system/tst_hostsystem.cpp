// The system layer on its own: connections running the simulated tunnel
// provider, their configurations and on-demand. Its files and secrets are in
// tst_hoststorage.

#include "hostfixture.h"
#include "logcapture.h"

#include "shareddefaults.h"
#include "simulatedtunnelprovider.h"
#include "wireguardproviderconfiguration.h"

#include <QFile>
#include <QTimer>

#include <sys/stat.h>

namespace {

QByteArray sendStats(VpnConnection *connection)
{
    QByteArray answer;
    waitForCallback([&](auto done) {
        const auto error = connection->sendProviderMessage(QByteArrayLiteral("WG_STATS"),
                                                           [&, done](const std::optional<QByteArray> &response) {
                                                               answer = response.value_or(QByteArray());
                                                               done();
                                                           });
        if (error)
            done();
    });
    return answer;
}

} // namespace

class TestHostSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void connectionRunsTheSimulatedTunnel()
    {
        HostFixture host;
        const auto manager = host.seed(tunnelConfiguration());
        QVERIFY(manager);
        VpnConnection *connection = manager->connection();
        QCOMPARE(connection->status(), VpnConnection::Status::Disconnected);
        QCOMPARE(sendStats(connection), QByteArray()); // no provider runs

        QVERIFY(!connection->startVpnTunnel({{QStringLiteral("wireguard"), true}}));
        QCOMPARE(connection->status(), VpnConnection::Status::Connecting);
        QTRY_COMPARE(connection->status(), VpnConnection::Status::Connected);
        QVERIFY(connection->connectedDate());

        // Handshake time in seconds, counters that grow.
        QTRY_VERIFY(!sendStats(connection).endsWith(",0"));
        const QList<QByteArray> first = sendStats(connection).split(',');
        QCOMPARE(first.size(), 3);
        QVERIFY(qAbs(first.at(2).toLongLong() - QDateTime::currentSecsSinceEpoch()) < 5);
        QTest::qWait(120);
        const QList<QByteArray> second = sendStats(connection).split(',');
        QVERIFY(second.at(0).toLongLong() > first.at(0).toLongLong());
        QVERIFY(second.at(1).toLongLong() > first.at(1).toLongLong());

        connection->stopVpnTunnel();
        QCOMPARE(connection->status(), VpnConnection::Status::Disconnecting);
        QTRY_COMPARE(connection->status(), VpnConnection::Status::Disconnected);
        QVERIFY(!connection->connectedDate());
    }

    void handshakeIsDoneWhenItsDelayHasPassed()
    {
        // A stats poll exactly the handshake's delay after the start sees the
        // handshake: the app's poll right after the start, then one pause of
        // that length later, must not miss it by a hair.
        constexpr int handshakeMs = 300;
        SimulatedTunnelBehaviour behaviour = fastTunnel();
        behaviour.handshakeMs = handshakeMs;
        HostFixture host(behaviour);
        const auto manager = host.seed(tunnelConfiguration());
        VpnConnection *connection = manager->connection();
        QVERIFY(!connection->startVpnTunnel({}));
        std::optional<QByteArray> answer;
        QTimer::singleShot(handshakeMs, Qt::PreciseTimer, connection, [&] {
            QVERIFY(!connection->sendProviderMessage(
                QByteArrayLiteral("WG_STATS"),
                [&](const std::optional<QByteArray> &response) { answer = response.value_or(QByteArray()); }));
        });
        QTRY_VERIFY(answer);
        QVERIFY2(!answer->endsWith(",0"), answer->constData());
    }

    void invalidProviderConfigurationFailsTheStartAtOnce_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("short private key") << "wgPrivateKey" << QVariant(QStringLiteral("AAAA")) << "wgPrivateKey";
        QTest::newRow("private key as data") << "wgPrivateKey" << QVariant(QByteArray(32, 'a')) << "wgPrivateKey";
        QTest::newRow("peer key not Base64")
            << "wgPeerPublicKey" << QVariant(QString(44, QLatin1Char('!'))) << "wgPeerPublicKey";
        QTest::newRow("endpoint without port") << "wgEndpoint" << QVariant(QStringLiteral("127.0.0.1")) << "wgEndpoint";
        QTest::newRow("endpoint port 0") << "wgEndpoint" << QVariant(QStringLiteral("127.0.0.1:0")) << "wgEndpoint";
        QTest::newRow("endpoint bare IPv6") << "wgEndpoint" << QVariant(QStringLiteral("::1:51820")) << "wgEndpoint";
        QTest::newRow("endpoint huge") << "wgEndpoint" << QVariant(QString(1 << 20, QLatin1Char('a')) + ":1")
                                       << "wgEndpoint";
        QTest::newRow("address without prefix") << "wgAddress" << QVariant(QStringLiteral("10.7.0.2")) << "wgAddress";
        QTest::newRow("address empty") << "wgAddress" << QVariant(QString()) << "wgAddress";
        QTest::newRow("allowed range bad")
            << "wgAllowedIps" << QVariant(QStringLiteral("0.0.0.0/0,nonsense/8")) << "wgAllowedIps";
        QTest::newRow("dns not an address") << "wgDns" << QVariant(QStringLiteral("dns.example")) << "wgDns";
        QTest::newRow("mtu too small") << "wgMtu" << QVariant(QStringLiteral("100")) << "wgMtu";
        QTest::newRow("not wireguard") << "protocol" << QVariant(QStringLiteral("openvpn")) << "protocol";
    }

    void invalidProviderConfigurationFailsTheStartAtOnce()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, message);
        HostFixture host;
        QVariantMap map = wireGuardProviderConfiguration();
        map.insert(key, value);
        const auto manager = host.seed(tunnelConfiguration(TunnelConfigurations::providerBundleIdentifier, map));
        const auto error = manager->connection()->startVpnTunnel({});
        QVERIFY(error);
        QCOMPARE(error->code, qint64(SystemError::ConfigurationInvalid));
        QVERIFY2(error->localizedDescription.startsWith(QLatin1String("Invalid WireGuard configuration: \"") + message),
                 qPrintable(error->localizedDescription));
        const QString privateKey = map.value(QStringLiteral("wgPrivateKey")).toString();
        QVERIFY(privateKey.isEmpty() || !error->localizedDescription.contains(privateKey));
        QCOMPARE(manager->connection()->status(), VpnConnection::Status::Disconnected);
    }

    void validEndpointsAndLists_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("host");
        QTest::newRow("IPv4") << "127.0.0.1:51820"
                              << "127.0.0.1";
        QTest::newRow("bracketed IPv6") << "[::1]:51820"
                                        << "::1";
        QTest::newRow("host name") << "localhost:443"
                                   << "localhost";
    }

    void validEndpointsAndLists()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, host);
        // As the provider gets it: with the device key filled in.
        QVariantMap map = DeviceKeyReference::withKey(wireGuardProviderConfiguration(),
                                                      X25519PrivateKey::generate()->rawRepresentation());
        map.insert(QStringLiteral("wgEndpoint"), endpoint);
        map.insert(QStringLiteral("wgDns"), QString());
        map.insert(QStringLiteral("wgMtu"), QString());
        const auto parsed = WireGuardProviderConfiguration::parse(map);
        QVERIFY2(parsed, qPrintable(parsed.error()));
        QCOMPARE(parsed->endpointHost, host);
        QCOMPARE(parsed->allowedIps, QStringList({QStringLiteral("0.0.0.0/0"), QStringLiteral("::/0")}));
        QCOMPARE(parsed->mtu, 0);
    }

    void startingOneTunnelStopsTheOther()
    {
        HostFixture host;
        const auto first = host.seed(tunnelConfiguration());
        const auto second = host.seed(tunnelConfiguration());
        QVERIFY(!first->connection()->startVpnTunnel({}));
        QTRY_COMPARE(first->connection()->status(), VpnConnection::Status::Connected);
        QVERIFY(!second->connection()->startVpnTunnel({}));
        QTRY_COMPARE(second->connection()->status(), VpnConnection::Status::Connected);
        QTRY_COMPARE(first->connection()->status(), VpnConnection::Status::Disconnected);
    }

    void removingTheConfigurationInvalidatesItsConnection()
    {
        HostFixture host;
        const auto manager = host.seed(tunnelConfiguration());
        QVERIFY(!manager->connection()->startVpnTunnel({}));
        QTRY_COMPARE(manager->connection()->status(), VpnConnection::Status::Connected);
        QVERIFY(waitForCallback([&](auto done) { manager->removeFromPreferences([done](const auto &) { done(); }); }));
        QCOMPARE(manager->connection()->status(), VpnConnection::Status::Invalid);
        QVERIFY(manager->connection()->startVpnTunnel({}));
    }

    void refusedConfigurationIsAReadWriteFailure()
    {
        HostFixture host;
        host.preferences()->setApprover([](const VpnConfiguration &) { return false; });
        auto manager = host.preferences()->createManager();
        manager->setConfiguration([] {
            VpnConfiguration configuration = tunnelConfiguration();
            return configuration;
        }());
        std::optional<SystemError> saveError;
        QVERIFY(waitForCallback([&](auto done) {
            manager->saveToPreferences([&, done](const auto &error) {
                saveError = error;
                done();
            });
        }));
        QVERIFY(saveError);
        QVERIFY(saveError->is(SystemError::vpnDomain, SystemError::ConfigurationReadWriteFailed));
        QVERIFY(host.stored().isEmpty());
    }

    void neverHandshakeReportsAHandshakeFailure()
    {
        SimulatedTunnelBehaviour behaviour = fastTunnel();
        behaviour.neverHandshake = true;
        HostFixture host(behaviour);
        const auto manager = host.seed(tunnelConfiguration());
        QVERIFY(!manager->connection()->startVpnTunnel({}));
        QTRY_COMPARE(manager->connection()->status(), VpnConnection::Status::Connected);
        const QByteArray stats = sendStats(manager->connection());
        QVERIFY2(stats.startsWith("0,148,0"), stats.constData());
        SharedDefaults defaults(host.sharedDir(), TunnelConfigurations::appGroup);
        QTRY_COMPARE(SharedDefaults(host.sharedDir(), TunnelConfigurations::appGroup)
                         .stringValue(QStringLiteral("vpnTunnelFailure")),
                     QStringLiteral("handshake"));
    }

    void onDemandBringsADroppedTunnelBackButHonoursAStop()
    {
        SimulatedTunnelBehaviour behaviour = fastTunnel();
        behaviour.drop = true;
        HostFixture host(behaviour);
        VpnConfiguration configuration = tunnelConfiguration();
        armOnDemand(configuration);
        const auto manager = host.seed(configuration);
        VpnConnection *connection = manager->connection();
        // Arming alone brings the tunnel up, as the system does.
        QTRY_COMPARE(connection->status(), VpnConnection::Status::Connected);
        QTRY_COMPARE(connection->status(), VpnConnection::Status::Disconnected); // dropped
        QVERIFY(connection->lastDisconnectError());
        QTRY_COMPARE_WITH_TIMEOUT(connection->status(), VpnConnection::Status::Connected, 3000);

        host.system->tunnelProviders().setBehaviour(fastTunnel());
        QTRY_COMPARE_WITH_TIMEOUT(connection->status(), VpnConnection::Status::Disconnected, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(connection->status(), VpnConnection::Status::Connected, 3000);
        connection->stopVpnTunnel();
        QTRY_COMPARE(connection->status(), VpnConnection::Status::Disconnected);
        QTest::qWait(1500);
        QCOMPARE(connection->status(), VpnConnection::Status::Disconnected);
    }

    void onDemandStopsRetryingAConfigurationTheProviderRefuses()
    {
        HostFixture host;
        QVariantMap broken = wireGuardProviderConfiguration();
        broken.insert(QStringLiteral("wgEndpoint"), QStringLiteral("not an endpoint"));
        VpnConfiguration configuration = tunnelConfiguration(TunnelConfigurations::providerBundleIdentifier, broken);
        armOnDemand(configuration);
        LogCapture attempts(QStringLiteral("[OnDemand] connect-on-demand is starting"));
        const auto manager = host.seed(configuration);
        // Retries back off from 1 s: three would have run by now.
        QTest::qWait(2500);
        QCOMPARE(attempts.lines.size(), 1);
        QCOMPARE(manager->connection()->status(), VpnConnection::Status::Disconnected);

        // Saved anew with a usable configuration: on-demand tries again.
        configuration.tunnelProtocol->providerConfiguration = wireGuardProviderConfiguration();
        QVERIFY(host.seed(configuration));
        QTRY_COMPARE(manager->connection()->status(), VpnConnection::Status::Connected);
    }

    void onDemandRulesThatDoNotAllConnectBringNothingUp()
    {
        HostFixture host;
        VpnConfiguration configuration = tunnelConfiguration();
        armOnDemand(configuration);
        configuration.onDemandRules.append({OnDemandRule::Action::Disconnect, OnDemandRule::InterfaceType::Any});
        const auto manager = host.seed(configuration);
        QTest::qWait(300);
        QCOMPARE(manager->connection()->status(), VpnConnection::Status::Disconnected);
    }

    void armedConfigurationComesUpAfterARestart()
    {
        QTemporaryDir dir;
        QUuid identifier;
        {
            HostFixture first(fastTunnel(), dir.path());
            VpnConfiguration configuration = tunnelConfiguration();
            armOnDemand(configuration);
            identifier = configuration.identifier;
            QVERIFY(first.seed(configuration));
            QTRY_COMPARE(first.statusOf(identifier), VpnConnection::Status::Connected);
        }
        HostFixture restarted(fastTunnel(), dir.path());
        QTRY_COMPARE(restarted.statusOf(identifier), VpnConnection::Status::Connected);
    }

    void failedReconnectWritesTheExtensionsReason()
    {
        SimulatedTunnelBehaviour behaviour = fastTunnel();
        behaviour.failReconnect = true;
        behaviour.drop = true;
        behaviour.failureReason = QStringLiteral("peer_unreachable");
        HostFixture host(behaviour);
        VpnConfiguration configuration = tunnelConfiguration();
        armOnDemand(configuration);
        const auto manager = host.seed(configuration);
        QTRY_COMPARE(manager->connection()->status(), VpnConnection::Status::Connected);
        QTRY_COMPARE_WITH_TIMEOUT(SharedDefaults(host.sharedDir(), TunnelConfigurations::appGroup)
                                      .stringValue(QStringLiteral("vpnTunnelFailure")),
                                  QStringLiteral("peer_unreachable"), 4000);
        QVERIFY(manager->connection()->status() != VpnConnection::Status::Connected);
    }

    void hangingProviderStaysDisconnecting()
    {
        SimulatedTunnelBehaviour behaviour = fastTunnel();
        behaviour.hangOnStop = true;
        HostFixture host(behaviour);
        const auto manager = host.seed(tunnelConfiguration());
        QVERIFY(!manager->connection()->startVpnTunnel({}));
        QTRY_COMPARE(manager->connection()->status(), VpnConnection::Status::Connected);
        manager->connection()->stopVpnTunnel();
        QTest::qWait(500);
        QCOMPARE(manager->connection()->status(), VpnConnection::Status::Disconnecting);
    }

    void behaviourTextAndControlFile()
    {
        const auto parsed = SimulatedTunnelBehaviour::parse(
            QStringLiteral("drop, dropAfterMs=1500,handshakeMs=400,late-stats,bogus,statsDelayMs=-3"));
        QVERIFY(parsed.drop && parsed.lateStats && !parsed.neverHandshake);
        QCOMPARE(parsed.dropAfterMs, 1500);
        QCOMPARE(parsed.handshakeMs, std::optional<int>(400));
        QCOMPARE(parsed.statsDelayMs, SimulatedTunnelBehaviour().statsDelayMs);
        QVERIFY(SimulatedTunnelBehaviour::parse(QStringLiteral("fail-reconnect")).drop);

        HostFixture host;
        QFile control(SystemServices::tunnelControlFilePath(host.dataDir));
        QVERIFY(control.open(QIODevice::WriteOnly));
        control.write("never-handshake");
        control.close();
        QVERIFY(host.system->tunnelProviders().behaviour().neverHandshake);

        // A fifo planted there is never opened for reading (that would block
        // the UI thread at connect until someone writes to it).
        QVERIFY(QFile::remove(control.fileName()));
        QCOMPARE(::mkfifo(QFile::encodeName(control.fileName()).constData(), 0600), 0);
        QVERIFY(!host.system->tunnelProviders().behaviour().neverHandshake);
    }
};

QTEST_GUILESS_MAIN(TestHostSystem)
#include "tst_hostsystem.moc"
