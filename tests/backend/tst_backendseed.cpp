// The reference backend started other ways: over HTTPS, with the demo seed,
// and refusing seeds that are broken.

#include "seededbackend.h"

class BackendSeedTest : public SeededBackendFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(prepareSeed()); }
    void servesHttps();
    void demoSeedIsUsable();
    void brokenSeedIsRefused_data();
    void brokenSeedIsRefused();
};

void BackendSeedTest::servesHttps()
{
    if (!BackendProcess::canMakeCertificate())
        QSKIP("the openssl command is not installed");
    const QString certPath = m_dir.filePath(QStringLiteral("tls-cert.pem"));
    const QString keyPath = m_dir.filePath(QStringLiteral("tls-key.pem"));
    QVERIFY(BackendProcess::makeCertificate(certPath, keyPath));

    BackendProcess tls;
    QVERIFY2(tls.start({"--seed", m_seedPath, "--port", "0", "--tls-cert", certPath, "--tls-key", keyPath}),
             qPrintable(tls.standardError()));
    QCOMPARE(tls.baseUrl().scheme(), QStringLiteral("https"));

    ApiClient trusting(tls.baseUrl());
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(QSslCertificate::fromPath(certPath));
    trusting.setSslConfiguration(ssl);
    const QString token = trusting.signIn(Alice, passwordOf(Alice));
    QVERIFY(!token.isEmpty());
    QCOMPARE(trusting.get(QStringLiteral("/vpn/servers"), token).status, 200);

    // A client that does not trust the certificate gets no answer at all.
    ApiClient stranger(tls.baseUrl());
    const auto refused = stranger.get(QStringLiteral("/locations"));
    QCOMPARE(refused.status, 0);
    QVERIFY(!refused.networkError.isEmpty());
}

void BackendSeedTest::demoSeedIsUsable()
{
    BackendProcess demo;
    QVERIFY2(demo.start({"--port", "0"}), qPrintable(demo.standardError()));
    const QStringList account = demo.waitForLine(QStringLiteral("demo account: ")).split(' ');
    QCOMPARE(account.size(), 2);

    ApiClient api(demo.baseUrl());
    const QString token = api.signIn(account.at(0), account.at(1));
    QVERIFY(!token.isEmpty());
    QCOMPARE(api.get(QStringLiteral("/user/profile"), token).json.value("status").toString(), QStringLiteral("active"));
    const QJsonArray servers = api.get(QStringLiteral("/vpn/servers"), token).json.value("servers").toArray();
    QVERIFY(servers.size() >= 30);

    // Demo traffic must stay on this machine: every address is a loopback one.
    int wireGuardServers = 0;
    for (const QJsonValue &value : servers) {
        const QJsonObject server = value.toObject();
        QVERIFY2(QHostAddress(server.value("ip").toString()).isLoopback(), qPrintable(server.value("ip").toString()));
        if (server.value("wg") != QJsonValue(true) || server.value("online") == QJsonValue(false))
            continue;
        const auto session = api.post(QStringLiteral("/vpn/wg/connect"),
                                      {{"server_id", server.value("id")}, {"public_key", randomKey()}}, token);
        QCOMPARE(session.status, 200);
        const QString endpoint = session.json.value("peer").toObject().value("endpoint").toString();
        QVERIFY2(QHostAddress(endpoint.section(':', 0, 0)).isLoopback(), qPrintable(endpoint));
        ++wireGuardServers;
    }
    QVERIFY(wireGuardServers > 0);
    QCOMPARE(api.get(QStringLiteral("/branding"), token).status, 200);
    QCOMPARE(api.get(QStringLiteral("/app/version?platform=macos")).status, 200);
    QVERIFY(api.get(QStringLiteral("/locations")).json.value("locations").toArray().size() > 2);
}

void BackendSeedTest::brokenSeedIsRefused_data()
{
    QTest::addColumn<QByteArray>("seed");
    QTest::addColumn<QString>("message");

    const auto withUsers = [this](QJsonObject seed) {
        seed.insert("users", m_seed.value("users"));
        return QJsonDocument(seed).toJson();
    };
    QTest::newRow("missing file") << QByteArray() << "cannot read seed";
    QTest::newRow("not JSON") << QByteArray("{\"users\": [") << "not valid JSON";
    QTest::newRow("no users") << QByteArray(R"({"servers": []})") << "\"users\" must be an array";
    QTest::newRow("clear password") << QByteArray(
        R"({"users": [{"username": "x", "password_hash": "secret"}], "servers": []})")
                                    << "password_hash";
    QTest::newRow("WireGuard server without key")
        << withUsers({{"servers", QJsonArray{QJsonObject{{"id", 1}, {"wg", true}, {"ip", "127.0.0.2"}}}}})
        << "wg_public_key";
    QTest::newRow("duplicate server id") << withUsers(
        {{"servers", QJsonArray{QJsonObject{{"id", 1}}, QJsonObject{{"id", "1"}}}}})
                                         << "\"id\"";
    QTest::newRow("bad subnet") << withUsers(
        {{"servers", QJsonArray()}, {"wireguard", QJsonObject{{"subnet", "10.0.0.0/31"}}}})
                                << "subnet";
}

void BackendSeedTest::brokenSeedIsRefused()
{
    QFETCH(QByteArray, seed);
    QFETCH(QString, message);

    const QString path =
        seed.isEmpty() ? m_dir.filePath(QStringLiteral("absent.json")) : writeFile(QStringLiteral("broken.json"), seed);
    BackendProcess process;
    QVERIFY(process.run({"--seed", path, "--port", "0"}));
    QVERIFY(process.exitCode() != 0);
    QVERIFY(!process.standardOutput().contains(QLatin1String("listening on")));
    const QString error = process.standardError();
    QVERIFY2(error.contains(message), qPrintable(error));
}

QTEST_GUILESS_MAIN(BackendSeedTest)
#include "tst_backendseed.moc"
