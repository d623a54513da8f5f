// The real corvane process with its own data dir: start-up housekeeping,
// on-demand bringing the stored tunnel up, and quitting with a connected
// tunnel whose on-demand is on.

#include "jsonvpnpreferences.h"
#include "systemservices.h"
#include "tunnelconfigurations.h"
#include "vpnpreferencesstore.h"
#include "x25519privatekey.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

VpnConfiguration configuration(const QString &providerIdentifier)
{
    const auto key = X25519PrivateKey::generate();
    const auto peer = X25519PrivateKey::generate();
    VpnConfiguration configuration;
    configuration.identifier = QUuid::createUuid();
    configuration.localizedDescription = QStringLiteral("Corvane VPN");
    configuration.enabled = true;
    configuration.onDemandEnabled = true;
    configuration.onDemandRules = {OnDemandRule::connectOnAnyInterface()};
    TunnelProviderProtocol protocol;
    protocol.providerBundleIdentifier = providerIdentifier;
    protocol.serverAddress = QStringLiteral("127.0.0.1");
    protocol.includeAllNetworks = true;
    protocol.providerConfiguration = QVariantMap{
        {QStringLiteral("protocol"), QStringLiteral("wireguard")},
        {QStringLiteral("groupIdentifier"), TunnelConfigurations::appGroup.toUtf8()},
        {QStringLiteral("wgPrivateKey"), QString::fromLatin1(key->rawRepresentation().toBase64())},
        {QStringLiteral("wgAddress"), QStringLiteral("10.7.0.2/32")},
        {QStringLiteral("wgPeerPublicKey"), QString::fromLatin1(peer->publicKeyRawRepresentation().toBase64())},
        {QStringLiteral("wgEndpoint"), QStringLiteral("127.0.0.1:51820")},
        {QStringLiteral("wgAllowedIps"), QStringLiteral("0.0.0.0/0")},
    };
    configuration.tunnelProtocol = protocol;
    return configuration;
}

} // namespace

class TestCloseDown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quitWithAConnectedTunnelAndOnDemandOn()
    {
        QTemporaryDir dir;
        const QString dataDir = dir.filePath(QStringLiteral("data"));
        VpnPreferencesStore store(SystemServices::preferencesFilePath(dataDir));
        const VpnConfiguration ours = configuration(TunnelConfigurations::providerBundleIdentifier);
        QVERIFY(!store.write({configuration(QStringLiteral("app.corvane.client.legacy")), ours}));

        QProcess corvane;
        corvane.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORVANE_SIMULATED_TUNNEL"), QStringLiteral("handshakeMs=100"));
        corvane.setProcessEnvironment(environment);
        corvane.start(qEnvironmentVariable("CORVANE_BIN_DIR") + QStringLiteral("/corvane"),
                      {QStringLiteral("--data-dir"), dataDir, QStringLiteral("--api-base-url"),
                       QStringLiteral("http://127.0.0.1:9/api")});
        QVERIFY(corvane.waitForStarted());
        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += corvane.readAll()).contains("status: connected"), 15000);

        // Start-up: the stray is gone and include-all-networks is off.
        QTRY_COMPARE(store.read().configurations.size(), 1);
        QVERIFY(!store.read().configurations.first().tunnelProtocol->includeAllNetworks);
        QVERIFY(store.read().configurations.first().onDemandEnabled);

        QElapsedTimer clock;
        clock.start();
        corvane.terminate(); // the same quit request as the tray's Quit
        QVERIFY(corvane.waitForFinished(10000));
        log += corvane.readAll();
        QCOMPARE(corvane.exitStatus(), QProcess::NormalExit);
        QVERIFY2(corvane.exitCode() == 0, log.constData());
        QVERIFY2(clock.elapsed() < 5000, QByteArray::number(clock.elapsed()));
        QVERIFY2(log.contains("[Safety] close-down: stopped 1 tunnel(s), saving 1 on-demand change(s)"), log.constData());
        QVERIFY(!log.contains("took too long"));

        const QList<VpnConfiguration> left = store.read().configurations;
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().identifier, ours.identifier);
        QVERIFY(!left.first().onDemandEnabled);
        QCOMPARE(left.first().onDemandRules.size(), 1);
        // The private key never reaches the log.
        QVERIFY(!log.contains(ours.tunnelProtocol->providerConfiguration->value("wgPrivateKey").toString().toLatin1()));
    }
};

QTEST_GUILESS_MAIN(TestCloseDown)
#include "tst_closedown.moc"
