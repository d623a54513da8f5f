// The real corvane process with its own data dir: start-up housekeeping
// (a private key an earlier version kept in the file is scrubbed), on-demand
// bringing the stored tunnel up with the device key, and quitting with a
// connected tunnel whose on-demand is on.

#include "devicekeyreference.h"
#include "jsonvpnpreferences.h"
#include "privatefile.h"
#include "systemservices.h"
#include "tunnelconfigurations.h"
#include "vpnpreferencesstore.h"
#include "x25519privatekey.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString earlierKey = QString::fromLatin1(X25519PrivateKey::generate()->rawRepresentation().toBase64());

VpnConfiguration configuration(const QString &providerIdentifier)
{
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
        {DeviceKeyReference::referenceEntry, DeviceKeyReference::deviceKey},
        {QStringLiteral("wgAddress"), QStringLiteral("10.7.0.2/32")},
        {QStringLiteral("wgPeerPublicKey"), QString::fromLatin1(peer->publicKeyRawRepresentation().toBase64())},
        {QStringLiteral("wgEndpoint"), QStringLiteral("127.0.0.1:51820")},
        {QStringLiteral("wgAllowedIps"), QStringLiteral("0.0.0.0/0")},
    };
    configuration.tunnelProtocol = protocol;
    return configuration;
}

// The file as earlier versions wrote it: the private key in each configuration.
QByteArray earlierVersionFile(const QList<VpnConfiguration> &configurations)
{
    QJsonObject document = QJsonDocument::fromJson(VpnPreferencesStore::encode(configurations)).object();
    QJsonArray stored = document.value("configurations").toArray();
    for (qsizetype i = 0; i < stored.size(); ++i) {
        QJsonObject each = stored[i].toObject();
        QJsonObject protocol = each.value("protocol").toObject();
        QJsonObject map = protocol.value("providerConfiguration").toObject();
        map.remove(DeviceKeyReference::referenceEntry);
        map.insert("wgPrivateKey", QJsonObject{{"string", earlierKey}});
        protocol.insert("providerConfiguration", map);
        each.insert("protocol", protocol);
        stored[i] = each;
    }
    document.insert("configurations", stored);
    return QJsonDocument(document).toJson();
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
        const QString file = SystemServices::preferencesFilePath(dataDir);
        VpnPreferencesStore store(file);
        const VpnConfiguration ours = configuration(TunnelConfigurations::providerBundleIdentifier);
        QVERIFY(QDir().mkpath(dataDir));
        QVERIFY(PrivateFile::write(
            file, earlierVersionFile({configuration(QStringLiteral("app.corvane.client.legacy")), ours})));
        QVERIFY(contents(file).contains(earlierKey.toLatin1()));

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

        // Start-up: the key is gone from the file, the stray too, and
        // include-all-networks is off; the tunnel came up with the device key.
        QVERIFY(!contents(file).contains(earlierKey.toLatin1()));
        QCOMPARE(store.read().configurations.first().tunnelProtocol->providerConfiguration->value(
                     DeviceKeyReference::referenceEntry),
                 QVariant(DeviceKeyReference::deviceKey));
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
        QVERIFY2(log.contains("[Safety] close-down: stopped 1 tunnel(s), saving 1 on-demand change(s)"),
                 log.constData());
        QVERIFY(!log.contains("took too long"));

        const QList<VpnConfiguration> left = store.read().configurations;
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().identifier, ours.identifier);
        QVERIFY(!left.first().onDemandEnabled);
        QCOMPARE(left.first().onDemandRules.size(), 1);
        // The private key never reaches the log, nor the file.
        QVERIFY(!log.contains(earlierKey.toLatin1()));
        QVERIFY(!contents(file).contains("wgPrivateKey\""));
    }
};

QTEST_GUILESS_MAIN(TestCloseDown)
#include "tst_closedown.moc"
