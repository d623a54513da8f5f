// "app.corvane.client/wireguard" through the messenger, against the real
// system layer in a temp dir.

#include "hostfixture.h"

#include "filesecretstore.h"
#include "shareddefaults.h"
#include "wireguardchannel.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Corvane;

namespace {

const QString channel = WireGuardChannel::channelName;

QVariantMap connectArguments()
{
    const auto peer = X25519PrivateKey::generate();
    return {
        {QStringLiteral("address"), QStringLiteral("10.7.0.2/32")},
        {QStringLiteral("dns"), QVariantList{QStringLiteral("127.0.0.53")}},
        {QStringLiteral("mtu"), qint64(1420)},
        {QStringLiteral("peerPublicKey"), QString::fromLatin1(peer->publicKeyRawRepresentation().toBase64())},
        {QStringLiteral("endpoint"), QStringLiteral("127.0.0.1:51820")},
        {QStringLiteral("allowedIps"), QVariantList{QStringLiteral("0.0.0.0/0"), QStringLiteral("::/0")}},
        {QStringLiteral("persistentKeepalive"), qint64(25)},
        {QStringLiteral("label"), QStringLiteral("Corvane VPN")},
        {QStringLiteral("name"), QStringLiteral("Loopback")},
        {QStringLiteral("serverId"), QStringLiteral("srv-1")},
    };
}

QByteArray storedKey(const HostFixture &host)
{
    return FileSecretStore(SystemServices::secretsFilePath(host.dataDir))
        .readNow(DeviceKeyStore::service, DeviceKeyStore::account)
        .data;
}

// A keychain that answers but refuses to store anything.
class RefusingKeychain : public SecretStore
{
public:
    QCoro::Task<Result> read(const QString &, const QString &) override { co_return {Status::ItemNotFound, {}, {}}; }
    QCoro::Task<Result> write(const QString &, const QString &, const QByteArray &) override
    {
        co_return {Status::Failed, {}, QStringLiteral("refused")};
    }
    QCoro::Task<Result> remove(const QString &, const QString &) override { co_return {}; }
};

// A keychain that holds a valid key but cannot hand it over now.
class UnreadableKeychain : public SecretStore
{
public:
    explicit UnreadableKeychain(Status status)
        : m_status(status)
    {}
    QCoro::Task<Result> read(const QString &, const QString &) override
    {
        co_return {m_status, {}, QStringLiteral("locked")};
    }
    QCoro::Task<Result> write(const QString &, const QString &, const QByteArray &) override
    {
        ++changes;
        co_return {};
    }
    QCoro::Task<Result> remove(const QString &, const QString &) override
    {
        ++changes;
        co_return {};
    }
    int changes = 0;

private:
    Status m_status;
};

// A keychain that takes its time, so that calls overlap.
class SlowKeychain : public SecretStore
{
public:
    explicit SlowKeychain(const QString &path)
        : m_file(path)
    {}
    QCoro::Task<Result> read(const QString &service, const QString &account) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_return m_file.readNow(service, account);
    }
    QCoro::Task<Result> write(const QString &service, const QString &account, const QByteArray &data) override
    {
        ++writes;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_return m_file.writeNow(service, account, data);
    }
    QCoro::Task<Result> remove(const QString &service, const QString &account) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_return m_file.removeNow(service, account);
    }
    int writes = 0;

private:
    FileSecretStore m_file;
};

} // namespace

class TestWireGuardChannel : public QObject
{
    Q_OBJECT

private:
    struct Host : HostFixture
    {
        explicit Host(SimulatedTunnelBehaviour behaviour = fastTunnel(), SecretStore *keychain = nullptr)
            : HostFixture(behaviour)
            , keys(keychain ? std::make_unique<DeviceKeyStore>(*keychain) : nullptr)
            , channel(&messenger, preferences(), keys ? keys.get() : deviceKey.get(), activator.get())
        {}
        // The extension is active, as after an earlier approval.
        void activateExtension()
        {
            activator->ensureActivated([](const QString &, const QString &) {});
            QTRY_VERIFY(extensionManager->last());
            extensionManager->finish();
            QVERIFY(activator->isActivated());
        }
        Reply connect(const QVariantMap &arguments = connectArguments())
        {
            return call(::channel, "connect", arguments);
        }
        std::optional<VpnConfiguration> ours() const
        {
            for (const VpnConfiguration &configuration : stored()) {
                if (configuration.tunnelProtocol
                    && configuration.tunnelProtocol->providerBundleIdentifier
                        == TunnelConfigurations::providerBundleIdentifier)
                    return configuration;
            }
            return std::nullopt;
        }
        QString provider(const QString &key) const
        {
            return ours()->tunnelProtocol->providerConfiguration->value(key).toString();
        }
        std::unique_ptr<DeviceKeyStore> keys;
        WireGuardChannel channel;
    };

private Q_SLOTS:
    void twoIsSupportedCallsCreateOneKey()
    {
        QTemporaryDir dir;
        SlowKeychain keychain(SystemServices::secretsFilePath(dir.path()));
        Host host(fastTunnel(), &keychain);
        host.dataDir = dir.path();
        auto first = std::make_shared<Reply>();
        auto second = std::make_shared<Reply>();
        // Both are in flight before either is answered.
        host.messenger.send(channel, QStringLiteral("isSupported"), {}, [first](const MethodReply &r) {
            first->value = r.value;
            ++first->count;
        });
        host.messenger.send(channel, QStringLiteral("isSupported"), {}, [second](const MethodReply &r) {
            second->value = r.value;
            ++second->count;
        });
        QTRY_VERIFY(first->count == 1 && second->count == 1);
        QCOMPARE(first->value, QVariant(true));
        QCOMPARE(second->value, QVariant(true));
        QCOMPARE(keychain.writes, 1);
        const QByteArray key = storedKey(host);
        QCOMPARE(key.size(), 32);
        QVERIFY(host.call(channel, "isSupported").value.toBool());
        QCOMPARE(storedKey(host), key);
        QCOMPARE(keychain.writes, 1);

        const Reply publicKey = host.call(channel, "publicKey");
        QVERIFY(publicKey.isSuccess());
        QCOMPARE(
            publicKey.value.toString(),
            QString::fromLatin1(X25519PrivateKey::fromRawRepresentation(key)->publicKeyRawRepresentation().toBase64()));
        QCOMPARE(publicKey.value.toString().size(), 44);
    }

    void invalidStoredKeyIsReplaced()
    {
        Host host;
        FileSecretStore(SystemServices::secretsFilePath(host.dataDir))
            .writeNow(DeviceKeyStore::service, DeviceKeyStore::account, QByteArray("short"));
        QVERIFY(host.call(channel, "isSupported").value.toBool());
        const QByteArray key = storedKey(host);
        QCOMPARE(key.size(), 32);
        QCOMPARE(quint8(key.at(31)) & 0xC0, 0x40);
    }

    void keyThatCannotBeReadIsNeverReplaced_data()
    {
        QTest::addColumn<SecretStore::Status>("status");
        QTest::newRow("keychain timed out (unlock prompt)") << SecretStore::Status::TimedOut;
        QTest::newRow("keychain failed") << SecretStore::Status::Failed;
    }

    void keyThatCannotBeReadIsNeverReplaced()
    {
        QFETCH(SecretStore::Status, status);
        UnreadableKeychain keychain(status);
        Host host(fastTunnel(), &keychain);
        QCOMPARE(host.call(channel, "isSupported").value, QVariant(false));
        QCOMPARE(host.call(channel, "publicKey").message,
                 QStringLiteral("The WireGuard key could not be read from the keychain"));
        // Neither a new identity nor a deleted key.
        QCOMPARE(keychain.changes, 0);
    }

    void unstorableKeyIsReported()
    {
        RefusingKeychain keychain;
        Host host(fastTunnel(), &keychain);
        QCOMPARE(host.call(channel, "isSupported").value, QVariant(false));
        const Reply publicKey = host.call(channel, "publicKey");
        QCOMPARE(publicKey.code, QStringLiteral("wireguard"));
        QCOMPARE(publicKey.message, QStringLiteral("The WireGuard key could not be stored"));
        host.activateExtension();
        QCOMPARE(host.connect().message, QStringLiteral("The WireGuard key could not be stored"));
    }

    void connectWritesTheConfigurationAndStartsTheTunnel()
    {
        Host host;
        host.activateExtension();
        const Reply reply = host.connect();
        QVERIFY2(reply.isSuccess(), qPrintable(reply.message));
        QCOMPARE(reply.value, QVariant());

        const auto ours = host.ours();
        QVERIFY(ours);
        QCOMPARE(ours->localizedDescription, QStringLiteral("Corvane VPN"));
        QVERIFY(ours->enabled && !ours->onDemandEnabled);
        QCOMPARE(ours->tunnelProtocol->serverAddress, QStringLiteral("127.0.0.1"));
        QVERIFY(!ours->tunnelProtocol->includeAllNetworks && !ours->tunnelProtocol->disconnectOnSleep);
        const QVariantMap provider = *ours->tunnelProtocol->providerConfiguration;
        QCOMPARE(provider.value(QStringLiteral("groupIdentifier")), QVariant(TunnelConfigurations::appGroup.toUtf8()));
        // The key stays in the secret store: the saved configuration names it.
        QVERIFY(!provider.contains(QStringLiteral("wgPrivateKey")));
        QCOMPARE(provider.value(DeviceKeyReference::referenceEntry), QVariant(DeviceKeyReference::deviceKey));
        QCOMPARE(provider.value(QStringLiteral("wgMtu")), QVariant(QStringLiteral("1420")));
        QCOMPARE(provider.value(QStringLiteral("wgAllowedIps")), QVariant(QStringLiteral("0.0.0.0/0,::/0")));
        QCOMPARE(provider.value(QStringLiteral("wgKeepalive")), QVariant(QStringLiteral("25")));
        QVERIFY(!provider.contains(QStringLiteral("name")) && !provider.contains(QStringLiteral("serverId")));

        // The statistics show the handshake once the tunnel has one.
        QTRY_VERIFY(host.call(channel, "stats").map().value(QStringLiteral("handshakeMs")).toLongLong() > 0);
        const QVariantMap stats = host.call(channel, "stats").map();
        QCOMPARE(stats.value(QStringLiteral("up")), QVariant(true));
        QVERIFY(stats.value(QStringLiteral("rx")).toLongLong() > 0);
        QVERIFY(qAbs(stats.value(QStringLiteral("handshakeMs")).toLongLong() - QDateTime::currentMSecsSinceEpoch())
                < 5000);
        QCOMPARE(stats.value(QStringLiteral("handshakeMs")).toLongLong() % 1000, 0);

        const Reply down = host.call(channel, "disconnect");
        QVERIFY(down.isSuccess());
        QCOMPARE(host.statusOf(host.ours()->identifier), VpnConnection::Status::Disconnected);
        QCOMPARE(host.call(channel, "stats").map(),
                 QVariantMap({{"up", false}, {"rx", 0}, {"tx", 0}, {"handshakeMs", 0}}));
        QFile saved(SystemServices::preferencesFilePath(host.dataDir));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(!saved.readAll().contains(storedKey(host).toBase64()));
    }

    void argumentsAreCleaned_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::newRow("endpoint with a space and a line feed")
            << "endpoint" << QVariant(QStringLiteral(" 127.0.0.1:51820\n")) << "wgEndpoint"
            << "127.0.0.1:51820";
        QTest::newRow("dns with a blank element")
            << "dns"
            << QVariant(QVariantList{QStringLiteral("127.0.0.53"), QStringLiteral(" "), QStringLiteral("127.0.0.54")})
            << "wgDns"
            << "127.0.0.53,127.0.0.54";
        QTest::newRow("dns as one string") << "dns" << QVariant(QStringLiteral("127.0.0.53, 127.0.0.54")) << "wgDns"
                                           << "127.0.0.53, 127.0.0.54";
        QTest::newRow("dns with a number") << "dns" << QVariant(QVariantList{qint64(7), QVariant()}) << "wgDns"
                                           << "7";
        QTest::newRow("mtu as text with a tab") << "mtu" << QVariant(QStringLiteral("\t1380 ")) << "wgMtu"
                                                << "1380";
        QTest::newRow("keepalive missing") << "persistentKeepalive" << QVariant() << "wgKeepalive"
                                           << "";
        QTest::newRow("address list") << "address"
                                      << QVariant(
                                             QVariantList{QStringLiteral("10.7.0.2/32"), QStringLiteral("fd00::2/128")})
                                      << "wgAddress"
                                      << "10.7.0.2/32,fd00::2/128";
    }

    void argumentsAreCleaned()
    {
        QFETCH(QString, argument);
        QFETCH(QVariant, value);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        Host host;
        host.activateExtension();
        QVariantMap arguments = connectArguments();
        if (value.isValid())
            arguments.insert(argument, value);
        else
            arguments.remove(argument);
        const Reply reply = host.connect(arguments);
        QVERIFY2(reply.isSuccess(), qPrintable(reply.message));
        QCOMPARE(host.provider(key), stored);
    }

    void serverAddressIsTheEndpointUpToItsLastColon_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("server");
        QTest::newRow("IPv4 with port") << "127.0.0.1:51820"
                                        << "127.0.0.1";
        QTest::newRow("bracketed IPv6 with port") << "[::1]:51820"
                                                  << "[::1]";
        QTest::newRow("no colon") << "localhost"
                                  << "localhost";
    }

    void serverAddressIsTheEndpointUpToItsLastColon()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, server);
        QCOMPARE(WireGuardChannel::serverAddress(endpoint), server);
    }

    void labelFallsBackToTheExistingDescriptionThenVpn()
    {
        Host host;
        host.activateExtension();
        QVariantMap arguments = connectArguments();
        arguments.insert(QStringLiteral("label"), QStringLiteral("  "));
        QVERIFY(host.connect(arguments).isSuccess());
        QCOMPARE(host.ours()->localizedDescription, QStringLiteral("VPN"));
        QVERIFY(host.connect().isSuccess());
        QCOMPARE(host.ours()->localizedDescription, QStringLiteral("Corvane VPN"));
        QVERIFY(host.connect(arguments).isSuccess());
        QCOMPARE(host.ours()->localizedDescription, QStringLiteral("Corvane VPN"));
        QCOMPARE(host.stored().size(), 1);
    }

    void connectReportsFailures()
    {
        Host host;
        host.activateExtension();
        // The tunnel provider refuses what it cannot use.
        QVariantMap arguments = connectArguments();
        arguments.insert(QStringLiteral("endpoint"), QStringLiteral("127.0.0.1"));
        Reply reply = host.connect(arguments);
        QCOMPARE(reply.code, QStringLiteral("wireguard"));
        QVERIFY(reply.message.contains(QLatin1String("wgEndpoint")));

        // A refused configuration is the permission error.
        QVERIFY(host.call(channel, "forget").isSuccess());
        host.preferences()->setApprover([](const VpnConfiguration &) { return false; });
        reply = host.connect();
        QCOMPARE(reply.code, QStringLiteral("vpn_permission_denied"));
        QCOMPARE(reply.message, QStringLiteral("permission denied"));

        host.preferences()->setApprover({});
        host.preferencesStore->failWrites = true;
        reply = host.connect();
        QCOMPARE(reply.code, QStringLiteral("wireguard"));
        QCOMPARE(reply.message, QStringLiteral("write refused"));

        // A preferences file that cannot be written is no refusal: the reply
        // names the folder so the user can be told where to look.
        host.preferencesStore->failWrites = false;
        const QString path = host.preferencesStore->filePath();
        QFile::remove(path);
        QVERIFY(QDir().mkpath(path)); // a folder where the file belongs: every write fails
        reply = host.connect();
        QCOMPARE(reply.code, QStringLiteral("vpn_storage"));
        QCOMPARE(reply.details.toMap().value(QStringLiteral("folder")).toString(), QFileInfo(path).absolutePath());
    }

    // A device key that cannot be kept in our own file is no refusal either:
    // the public key and the connect both name the folder.
    void deviceKeyNotKeptNamesTheFolder()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
        blocker.close();
        FileSecretStore store(dir.filePath(QStringLiteral("blocker/secrets.json")));
        Host host(fastTunnel(), &store);
        host.activateExtension();
        for (const Reply &reply : {host.call(channel, "publicKey"), host.connect()}) {
            QCOMPARE(reply.code, QStringLiteral("vpn_storage"));
            QCOMPARE(reply.details.toMap().value(QStringLiteral("folder")).toString(),
                     QFileInfo(blocker).absoluteFilePath());
        }
    }

    void connectFollowsTheExtensionActivation_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("approval") << 0 << "vpn_extension_approval"
                                  << "";
        QTest::newRow("location") << 1 << "vpn_app_location"
                                  << "";
        QTest::newRow("other failure") << 2 << "wireguard"
                                       << "SystemExtensionErrorDomain 4: not here";
    }

    void connectFollowsTheExtensionActivation()
    {
        QFETCH(int, outcome);
        QFETCH(QString, code);
        QFETCH(QString, message);
        Host host;
        auto reply = std::make_shared<Reply>();
        host.messenger.send(channel, QStringLiteral("connect"), connectArguments(), [reply](const MethodReply &r) {
            reply->code = r.code;
            reply->message = r.message;
            ++reply->count;
        });
        QTRY_VERIFY(host.extensionManager->last());
        if (outcome == 0)
            host.extensionManager->needsApproval();
        else if (outcome == 1)
            host.extensionManager->fail({SystemError::systemExtensionDomain, 3, QStringLiteral("bad place")});
        else
            host.extensionManager->fail({SystemError::systemExtensionDomain, 4, QStringLiteral("not here")});
        QTRY_COMPARE(reply->count, 1);
        QCOMPARE(reply->code, code);
        QCOMPARE(reply->message, message);
        QVERIFY(host.stored().isEmpty());
        if (outcome == 0) {
            // Asking again while approval is pending reopens the settings at once.
            QCOMPARE(host.connect().code, QStringLiteral("vpn_extension_approval"));
            QCOMPARE(host.urlOpener->opened.size(), 2);
            QCOMPARE(host.extensionManager->requests.size(), 1);
        }
    }

    void statisticsAnswersOfTheTunnel_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QVariantMap>("expected");
        const QVariantMap upZeros{{"up", true}, {"rx", 0}, {"tx", 0}, {"handshakeMs", 0}};
        QTest::newRow("three numbers") << QByteArray("1536,512,1700000000")
                                       << QVariantMap{{"up", true},
                                                      {"rx", 1536},
                                                      {"tx", 512},
                                                      {"handshakeMs", qint64(1700000000000)}};
        QTest::newRow("two numbers") << QByteArray("1536,512") << upZeros;
        QTest::newRow("empty pieces dropped")
            << QByteArray(",1,,2,3,") << QVariantMap{{"up", true}, {"rx", 1}, {"tx", 2}, {"handshakeMs", 3000}};
        QTest::newRow("a piece that is no number")
            << QByteArray("x,2, 3") << QVariantMap{{"up", true}, {"rx", 0}, {"tx", 2}, {"handshakeMs", 0}};
        QTest::newRow("handshake that would overflow")
            << QByteArray("1,2,9223372036854775807")
            << QVariantMap{{"up", true}, {"rx", 1}, {"tx", 2}, {"handshakeMs", 0}};
        QTest::newRow("nothing") << QByteArray() << upZeros;
    }

    void statisticsAnswersOfTheTunnel()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QVariantMap, expected);
        const auto parsed = WireGuardChannel::parseStatistics(answer.isEmpty() ? std::nullopt : std::optional(answer));
        const QVariantMap upZeros{{"up", true}, {"rx", 0}, {"tx", 0}, {"handshakeMs", 0}};
        const QVariantMap map = parsed.value_or(upZeros);
        for (const QString &key : expected.keys())
            QCOMPARE(map.value(key).toLongLong(), expected.value(key).toLongLong());
    }

    void lateStatisticsGiveTheStatusMapWithinTwoSeconds()
    {
        SimulatedTunnelBehaviour behaviour = fastTunnel();
        behaviour.lateStats = true;
        behaviour.statsDelayMs = 5000;
        Host host(behaviour);
        host.activateExtension();
        QVERIFY(host.connect().isSuccess());
        QTRY_COMPARE(host.statusOf(host.ours()->identifier), VpnConnection::Status::Connected);
        const Reply stats = host.call(channel, "stats");
        QVERIFY(stats.isSuccess());
        QCOMPARE(stats.map(), QVariantMap({{"up", true}, {"rx", 0}, {"tx", 0}, {"handshakeMs", 0}}));
        QVERIFY2(stats.elapsedMs >= 1900 && stats.elapsedMs < 3500, QByteArray::number(stats.elapsedMs));
    }

    void disconnectGivesUpAfterAboutThreeSeconds()
    {
        SimulatedTunnelBehaviour behaviour = fastTunnel();
        behaviour.hangOnStop = true;
        Host host(behaviour);
        QVERIFY(host.call(channel, "disconnect").elapsedMs < 500); // nothing to stop
        host.activateExtension();
        QVERIFY(host.connect().isSuccess());
        QTRY_COMPARE(host.statusOf(host.ours()->identifier), VpnConnection::Status::Connected);
        const Reply down = host.call(channel, "disconnect");
        QVERIFY(down.isSuccess());
        QVERIFY2(down.elapsedMs >= 2900 && down.elapsedMs < 4500, QByteArray::number(down.elapsedMs));
        QCOMPARE(host.statusOf(host.ours()->identifier), VpnConnection::Status::Disconnecting);
    }

    void forgetRemovesOnlyAWireGuardConfiguration()
    {
        Host host;
        QVERIFY(host.call(channel, "forget").isSuccess()); // nothing there
        QVariantMap withoutProtocol = wireGuardProviderConfiguration();
        withoutProtocol.remove(QStringLiteral("protocol"));
        VpnConfiguration other = tunnelConfiguration(TunnelConfigurations::providerBundleIdentifier, withoutProtocol);
        armOnDemand(other);
        other.onDemandEnabled = false;
        QVERIFY(host.seed(other));
        QVERIFY(host.call(channel, "forget").isSuccess());
        QVERIFY(host.stored().first() == other);

        QCOMPARE(host.call(channel, "stats").map().value(QStringLiteral("up")), QVariant(false));
        host.activateExtension();
        QVERIFY(host.connect().isSuccess());
        QVERIFY(host.call(channel, "forget").isSuccess());
        QVERIFY(host.stored().isEmpty());
        // The device key stays.
        QCOMPARE(storedKey(host).size(), 32);
    }

    void unknownMethodIsNotImplemented()
    {
        Host host;
        QCOMPARE(host.call(channel, "status").kind, MethodReply::Kind::NotImplemented);
        QCOMPARE(host.call(channel, "Connect").kind, MethodReply::Kind::NotImplemented);
    }
};

QTEST_GUILESS_MAIN(TestWireGuardChannel)
#include "tst_wireguardchannel.moc"
