// The system layer on its own: the VPN preferences file, connections running
// the simulated tunnel provider, on-demand, the secret stores and the keys.

#include "hostfixture.h"
#include "logcapture.h"

#include "fallbacksecretstore.h"
#include "filesecretstore.h"
#include "privatefile.h"
#include "shareddefaults.h"
#include "simulatedtunnelprovider.h"
#include "wireguardproviderconfiguration.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>
#include <unistd.h>

namespace {

bool isOwnerOnly(const QString &path)
{
    return QFileInfo(path).permissions() == (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

QByteArray sendStats(VpnConnection *connection)
{
    QByteArray answer;
    waitForCallback([&](auto done) {
        const auto error = connection->sendProviderMessage(SimulatedTunnelProvider::statsMessage,
                                                           [&, done](const std::optional<QByteArray> &response) {
                                                               answer = response.value_or(QByteArray());
                                                               done();
                                                           });
        if (error)
            done();
    });
    return answer;
}

// A keychain that answers every call with one status.
class AnsweringSecretStore : public SecretStore
{
public:
    explicit AnsweringSecretStore(Status status)
        : m_status(status)
    {
    }
    QCoro::Task<Result> read(const QString &, const QString &) override { co_return answer(); }
    QCoro::Task<Result> write(const QString &, const QString &, const QByteArray &) override { co_return answer(); }
    QCoro::Task<Result> remove(const QString &, const QString &) override { co_return answer(); }
    int calls = 0;

private:
    Result answer()
    {
        ++calls;
        return {m_status, {}, QStringLiteral("no answer")};
    }
    Status m_status;
};

// While it lives, opening any file fails with "too many open files".
class NoFreeDescriptors
{
public:
    NoFreeDescriptors()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit tight = m_saved;
        tight.rlim_cur = rlim_t(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &tight);
    }
    ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    NoFreeDescriptors(const NoFreeDescriptors &) = delete;
    NoFreeDescriptors &operator=(const NoFreeDescriptors &) = delete;

private:
    rlimit m_saved{};
};

} // namespace

class TestHostSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void preferencesRoundTripKeepsTypesAndIsOwnerOnly()
    {
        HostFixture host;
        VpnConfiguration configuration = tunnelConfiguration();
        armOnDemand(configuration);
        configuration.onDemandRules.append({OnDemandRule::Action::Disconnect, OnDemandRule::InterfaceType::WiFi});
        configuration.tunnelProtocol->providerConfiguration->insert(QStringLiteral("username"), QByteArray("\x00\x01", 2));
        configuration.tunnelProtocol->includeAllNetworks = true;
        QVERIFY(host.seed(configuration));

        const QList<VpnConfiguration> stored = host.stored();
        QCOMPARE(stored.size(), 1);
        QVERIFY(stored.first() == configuration);
        QCOMPARE(stored.first().tunnelProtocol->providerConfiguration->value(QStringLiteral("groupIdentifier")).typeId(),
                 QMetaType::QByteArray);
        QVERIFY(isOwnerOnly(host.preferencesStore->filePath()));
    }

    void damagedPreferencesFileIsMovedAsideAndCountsAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not JSON") << QByteArray("{\"configurations\": [");
        QTest::newRow("JSON of another shape") << QByteArray("[1, 2, 3]");
        QTest::newRow("binary") << QByteArray("\xff\xfe\x00garbage", 10);
    }

    void damagedPreferencesFileIsMovedAsideAndCountsAsEmpty()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString path = SystemServices::preferencesFilePath(dir.path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();

        HostFixture host(fastTunnel(), dir.path());
        VpnPreferences::Managers loaded{nullptr};
        std::optional<SystemError> loadError;
        QVERIFY(waitForCallback([&](auto done) {
            host.preferences()->loadAllFromPreferences([&, done](const auto &managers, const auto &error) {
                loaded = managers;
                loadError = error;
                done();
            });
        }));
        QVERIFY(!loadError);
        QVERIFY(loaded.isEmpty());
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("vpn-preferences.json.damaged-*")});
        QCOMPARE(aside.size(), 1);
        // The next save starts a fresh, owner-only file.
        QVERIFY(host.seed(tunnelConfiguration()));
        QCOMPARE(host.stored().size(), 1);
        QVERIFY(isOwnerOnly(path));
    }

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

    void invalidProviderConfigurationFailsTheStartAtOnce_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("short private key") << "wgPrivateKey" << QVariant(QStringLiteral("AAAA")) << "wgPrivateKey";
        QTest::newRow("private key as data") << "wgPrivateKey" << QVariant(QByteArray(32, 'a')) << "wgPrivateKey";
        QTest::newRow("peer key not Base64") << "wgPeerPublicKey" << QVariant(QString(44, QLatin1Char('!')))
                                              << "wgPeerPublicKey";
        QTest::newRow("endpoint without port") << "wgEndpoint" << QVariant(QStringLiteral("127.0.0.1")) << "wgEndpoint";
        QTest::newRow("endpoint port 0") << "wgEndpoint" << QVariant(QStringLiteral("127.0.0.1:0")) << "wgEndpoint";
        QTest::newRow("endpoint bare IPv6") << "wgEndpoint" << QVariant(QStringLiteral("::1:51820")) << "wgEndpoint";
        QTest::newRow("endpoint huge") << "wgEndpoint" << QVariant(QString(1 << 20, QLatin1Char('a')) + ":1")
                                       << "wgEndpoint";
        QTest::newRow("address without prefix") << "wgAddress" << QVariant(QStringLiteral("10.7.0.2")) << "wgAddress";
        QTest::newRow("address empty") << "wgAddress" << QVariant(QString()) << "wgAddress";
        QTest::newRow("allowed range bad") << "wgAllowedIps" << QVariant(QStringLiteral("0.0.0.0/0,nonsense/8"))
                                           << "wgAllowedIps";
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
        QVERIFY(!error->localizedDescription.contains(map.value(QStringLiteral("wgPrivateKey")).toString()));
        QCOMPARE(manager->connection()->status(), VpnConnection::Status::Disconnected);
    }

    void validEndpointsAndLists_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("host");
        QTest::newRow("IPv4") << "127.0.0.1:51820" << "127.0.0.1";
        QTest::newRow("bracketed IPv6") << "[::1]:51820" << "::1";
        QTest::newRow("host name") << "localhost:443" << "localhost";
    }

    void validEndpointsAndLists()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, host);
        QVariantMap map = wireGuardProviderConfiguration();
        map.insert(QStringLiteral("wgEndpoint"), endpoint);
        map.insert(QStringLiteral("wgDns"), QString());
        map.insert(QStringLiteral("wgMtu"), QString());
        QString error;
        const auto parsed = WireGuardProviderConfiguration::parse(map, &error);
        QVERIFY2(parsed, qPrintable(error));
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
    }

    void sharedDefaultsSuiteNamesStayInTheirFolder_data()
    {
        QTest::addColumn<QString>("suite");
        QTest::addColumn<bool>("opens");
        QTest::newRow("application group") << TunnelConfigurations::appGroup << true;
        QTest::newRow("parent folder") << "../escape" << false;
        QTest::newRow("absolute") << "/tmp/escape" << false;
        QTest::newRow("hidden") << ".hidden" << false;
        QTest::newRow("empty") << "" << false;
    }

    void sharedDefaultsSuiteNamesStayInTheirFolder()
    {
        QFETCH(QString, suite);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        SharedDefaults defaults(dir.filePath(QStringLiteral("shared")), suite);
        QCOMPARE(defaults.isOpen(), opens);
        defaults.setValue(QStringLiteral("vpnKillSwitch"), true);
        QCOMPARE(defaults.boolValue(QStringLiteral("vpnKillSwitch")), opens);
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), opens ? 1 : 0);
    }

    void x25519KeysFollowTheKnownVector()
    {
        // Alice's key pair of the X25519 reference test vectors.
        const auto key = X25519PrivateKey::fromRawRepresentation(
            QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
        QVERIFY(key);
        QCOMPARE(key->publicKeyRawRepresentation().toHex(),
                 QByteArray("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
        QVERIFY(!X25519PrivateKey::fromRawRepresentation(QByteArray(31, 'a')));
        QVERIFY(!X25519PrivateKey::fromRawRepresentation(QByteArray(33, 'a')));

        QByteArray raw(32, char(0xFF));
        X25519PrivateKey::clamp(raw);
        QCOMPARE(quint8(raw.at(0)), quint8(0xF8));
        QCOMPARE(quint8(raw.at(31)), quint8(0x7F));
        for (int i = 0; i < 8; ++i) {
            const auto generated = X25519PrivateKey::generate();
            QVERIFY(generated);
            QCOMPARE(quint8(generated->rawRepresentation().at(0)) & 0x07, 0);
            QCOMPARE(quint8(generated->rawRepresentation().at(31)) & 0xC0, 0x40);
        }
    }

    void fileSecretStoreIsOwnerOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secrets.json"));
        FileSecretStore store(path);
        QCOMPARE(store.readNow(QStringLiteral("s"), QStringLiteral("a")).status, SecretStore::Status::ItemNotFound);
        QCOMPARE(store.writeNow(QStringLiteral("s"), QStringLiteral("a"), QByteArray(32, '\0')).status,
                 SecretStore::Status::Success);
        QVERIFY(isOwnerOnly(path));
        QCOMPARE(FileSecretStore(path).readNow(QStringLiteral("s"), QStringLiteral("a")).data, QByteArray(32, '\0'));
        QCOMPARE(store.removeNow(QStringLiteral("s"), QStringLiteral("a")).status, SecretStore::Status::Success);
        QCOMPARE(store.readNow(QStringLiteral("s"), QStringLiteral("a")).status, SecretStore::Status::ItemNotFound);
    }

    void unavailableKeychainFallsBackToTheFileForTheRun()
    {
        QTemporaryDir dir;
        auto keychain = std::make_unique<AnsweringSecretStore>(SecretStore::Status::Unavailable);
        auto *keychainView = keychain.get();
        FallbackSecretStore store(std::move(keychain),
                                  std::make_unique<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))));
        const auto written = QCoro::waitFor(store.write(QStringLiteral("s"), QStringLiteral("a"), "value"));
        QCOMPARE(written.status, SecretStore::Status::Success);
        QVERIFY(store.usingFallback());
        const auto read = QCoro::waitFor(store.read(QStringLiteral("s"), QStringLiteral("a")));
        QCOMPARE(read.data, QByteArray("value"));
        QCOMPARE(keychainView->calls, 1); // not asked again
    }

    void slowKeychainIsNotAbandoned()
    {
        // An unlock prompt left open: the keychain may hold the item, and the
        // file store (which would say "not found") must not answer for it.
        QTemporaryDir dir;
        auto keychain = std::make_unique<AnsweringSecretStore>(SecretStore::Status::TimedOut);
        auto *keychainView = keychain.get();
        FallbackSecretStore store(std::move(keychain),
                                  std::make_unique<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))));
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("s"), QStringLiteral("a"))).status,
                 SecretStore::Status::TimedOut);
        QVERIFY(!store.usingFallback());
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("s"), QStringLiteral("a"))).status,
                 SecretStore::Status::TimedOut);
        QCOMPARE(keychainView->calls, 2); // asked again next time
    }

    void fileStoreThatCannotBeReadIsNotOverwritten()
    {
        // Too many open files is passing, not damage: the file is neither
        // moved aside nor replaced by a write holding only the new item.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secrets.json"));
        FileSecretStore store(path);
        QCOMPARE(store.writeNow(QStringLiteral("s"), QStringLiteral("a"), "kept").status, SecretStore::Status::Success);
        {
            const NoFreeDescriptors exhausted;
            QCOMPARE(store.readNow(QStringLiteral("s"), QStringLiteral("a")).status, SecretStore::Status::Failed);
            QCOMPARE(store.writeNow(QStringLiteral("s"), QStringLiteral("b"), "new").status,
                     SecretStore::Status::Failed);
        }
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")}).isEmpty());
        QCOMPARE(store.readNow(QStringLiteral("s"), QStringLiteral("a")).data, QByteArray("kept"));
        QCOMPARE(store.readNow(QStringLiteral("s"), QStringLiteral("b")).status, SecretStore::Status::ItemNotFound);
    }

    void privateFilesAreNeverWrittenThroughASymlink()
    {
        QTemporaryDir dir;
        const QString victim = dir.filePath(QStringLiteral("victim"));
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("untouched");
        file.close();
        QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        const QString preferences = SystemServices::preferencesFilePath(dir.path());
        const QString secrets = SystemServices::secretsFilePath(dir.path());
        QVERIFY(QFile::link(victim, preferences));
        QVERIFY(QFile::link(victim, secrets));

        HostFixture host(fastTunnel(), dir.path());
        QVERIFY(!host.seed(tunnelConfiguration()));
        QCOMPARE(FileSecretStore(secrets).writeNow(QStringLiteral("s"), QStringLiteral("a"), "x").status,
                 SecretStore::Status::Failed);
        QString error;
        QVERIFY(!PrivateFile::write(preferences, "x", &error));
        QVERIFY2(error.contains(QLatin1String("symbolic link")), qPrintable(error));

        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("untouched"));
        QVERIFY(QFile::permissions(victim) & QFileDevice::ReadOther);
        QVERIFY(QFileInfo(preferences).isSymLink());
    }

    void onlyAFewDamagedCopiesAreKeptAndOwnerOnly()
    {
        QTemporaryDir dir;
        const QString path = SystemServices::preferencesFilePath(dir.path());
        VpnPreferencesStore store(path);
        for (int i = 0; i < PrivateFile::maxDamagedCopies + 2; ++i) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"configurations\": [ broken " + QByteArray::number(i));
            file.close();
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
            const auto result = store.read();
            QVERIFY(!result.error);
            QVERIFY(result.configurations.isEmpty());
        }
        const QFileInfoList copies = QDir(dir.path()).entryInfoList({QStringLiteral("vpn-preferences.json.damaged-*")});
        QCOMPARE(copies.size(), PrivateFile::maxDamagedCopies);
        for (const QFileInfo &copy : copies)
            QVERIFY2(isOwnerOnly(copy.filePath()), qPrintable(copy.fileName()));
    }

    void preferencesThatCannotBeReadAreAnErrorNotEmpty()
    {
        HostFixture host;
        QVERIFY(host.seed(tunnelConfiguration()));
        std::optional<SystemError> loadError;
        {
            const NoFreeDescriptors exhausted;
            loadError = host.preferencesStore->read().error;
        }
        QVERIFY(loadError);
        QCOMPARE(host.stored().size(), 1);
        QVERIFY(QDir(QFileInfo(host.preferencesStore->filePath()).path())
                    .entryList({QStringLiteral("*.damaged-*")})
                    .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHostSystem)
#include "tst_hostsystem.moc"
