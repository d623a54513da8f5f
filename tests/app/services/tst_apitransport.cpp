// The API client when the network misbehaves: hanging first attempts, the
// overall limit, socket and TLS failures, connections reset in flight.

#include "apiservicefixture.h"

using namespace Corvane;

class ApiTransportTest : public ApiServiceFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void hangingFirstAttemptIsRetried();
    void overallLimit_data();
    void overallLimit();
    void socketFailures_data();
    void socketFailures();
    void tlsFailureIsNeverReplacedByHint();
    void resetConnectionsFailsRequestsInFlight();
    void simultaneousHangingRequestsEndCleanly_data();
    void simultaneousHangingRequestsEndCleanly();
};

void ApiTransportTest::hangingFirstAttemptIsRetried()
{
    int profileCalls = 0;
    m_server->setHandler([&](const HttpRequest &request) {
        if (request.path == QLatin1String("/user/profile") && ++profileCalls == 1)
            return HttpAnswer::hold();
        return m_backend(request);
    });
    makeApi(kShort);
    restoreSignIn();

    QElapsedTimer clock;
    clock.start();
    const auto outcome = profile();
    QVERIFY2(outcome.value, qPrintable(outcome.failure ? outcome.failure->message : QString()));
    QVERIFY(clock.elapsed() >= 250);
    QCOMPARE(profileCalls, 2);
    // The abandoned attempt's connection is closed, not left hanging.
    QTRY_COMPARE(m_server->heldCount(), 0);
}

void ApiTransportTest::overallLimit_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("message");
    QTest::newRow("standard") << QString() << "Connection timed out. Please try again.";
    QTest::newRow("hint") << "Check the VPN."
                          << "Check the VPN.";
}

void ApiTransportTest::overallLimit()
{
    QFETCH(QString, hint);
    QFETCH(QString, message);
    m_server->setHandler([](const HttpRequest &) { return HttpAnswer::hold(); });
    makeApi(kShort);
    if (!hint.isEmpty())
        m_api->setNetworkErrorHint(hint);
    restoreSignIn();

    QElapsedTimer clock;
    clock.start();
    const auto outcome = profile();
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->message, message);
    QCOMPARE(outcome.failure->status, std::nullopt);
    QVERIFY(clock.elapsed() >= 950);
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(m_server->count(QStringLiteral("/user/profile")), 2);
    QTRY_COMPARE(m_server->heldCount(), 0);
    QVERIFY(m_api->isLoggedIn());
}

void ApiTransportTest::socketFailures_data()
{
    QTest::addColumn<bool>("refused"); // else: the server drops the connection
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("message");
    const QString noInternet = QStringLiteral("No internet connection. Please check your network.");
    QTest::newRow("refused") << true << QString() << noInternet;
    QTest::newRow("refused with hint") << true << "Turn the kill switch off."
                                       << "Turn the kill switch off.";
    QTest::newRow("dropped") << false << QString() << noInternet;
}

void ApiTransportTest::socketFailures()
{
    QFETCH(bool, refused);
    QFETCH(QString, hint);
    QFETCH(QString, message);
    std::optional<QUrl> baseUrl;
    if (refused) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(closed.serverPort()));
    } else {
        m_server->setHandler([](const HttpRequest &) { return HttpAnswer::close(); });
    }
    makeApi(kRelaxed, baseUrl);
    m_api->setNetworkErrorHint(hint.isEmpty() ? std::nullopt : std::optional<QString>(hint));
    restoreSignIn();

    const auto outcome = profile();
    QVERIFY(outcome.failure);
    QVERIFY(outcome.failure->isApiException);
    QCOMPARE(outcome.failure->message, message);
    QCOMPARE(outcome.failure->status, std::nullopt);

    const auto login = QCoro::waitFor(capturedVoid(m_api->login(QStringLiteral("alice"), QStringLiteral("pw"))));
    QVERIFY(login);
    QCOMPARE(login->message, message);
}

void ApiTransportTest::tlsFailureIsNeverReplacedByHint()
{
    QTemporaryDir keys;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), keys.filePath(QStringLiteral("key.pem")),
                   QStringLiteral("-out"), keys.filePath(QStringLiteral("cert.pem"))});
    QVERIFY(openssl.waitForFinished(30000));
    QCOMPARE(openssl.exitCode(), 0);
    QFile keyFile(keys.filePath(QStringLiteral("key.pem")));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QSslKey key(&keyFile, QSsl::Ec);
    const auto certificates = QSslCertificate::fromPath(keys.filePath(QStringLiteral("cert.pem")));
    QVERIFY(!key.isNull());
    QCOMPARE(certificates.size(), 1);

    auto *tlsServer = new QSslServer;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificates.first());
    configuration.setPrivateKey(key);
    tlsServer->setSslConfiguration(configuration);
    m_server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_server->listen(tlsServer));
    QCOMPARE(m_server->baseUrl().scheme(), QStringLiteral("https"));

    makeApi();
    m_api->setNetworkErrorHint(QStringLiteral("hint"));
    restoreSignIn();

    const auto outcome = profile();
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->message, QStringLiteral("Could not establish a secure connection to the server."));
    QCOMPARE(outcome.failure->status, std::nullopt);
    QVERIFY(m_server->requests().isEmpty());
}

void ApiTransportTest::resetConnectionsFailsRequestsInFlight()
{
    m_server->setHandler([this](const HttpRequest &request) {
        if (request.path == QLatin1String("/vpn/servers"))
            return HttpAnswer::hold();
        return m_backend(request);
    });
    restoreSignIn();

    auto inFlight = captured(m_api->vpnServers());
    QTRY_COMPARE(m_server->heldCount(), 1);
    m_api->resetConnections();
    const auto outcome = QCoro::waitFor(inFlight);
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->message, QStringLiteral("Network error. Please check your connection."));
    QTRY_COMPARE(m_server->heldCount(), 0);

    // The new client works.
    QVERIFY(profile().value);
}

void ApiTransportTest::simultaneousHangingRequestsEndCleanly_data()
{
    QTest::addColumn<bool>("resetAtLimit");
    QTest::newRow("time-outs only") << false;
    QTest::newRow("reset in the same pass") << true;
}

// A backend that accepts and never answers: several requests reach their
// first-attempt limit in the same pass of the event loop, and the first one's
// connection reset aborts the others while their own limits run out.

void ApiTransportTest::simultaneousHangingRequestsEndCleanly()
{
    QFETCH(bool, resetAtLimit);
    m_server->setHandler([](const HttpRequest &) { return HttpAnswer::hold(); });
    makeApi(kShort);
    restoreSignIn();

    std::vector<QCoro::Task<Outcome<QList<VpnServer>>>> pending;
    for (int i = 0; i < 4; ++i)
        pending.push_back(captured(m_api->vpnServers()));
    if (resetAtLimit)
        QTimer::singleShot(kShort.firstAttempt, m_api.get(), [this] { m_api->resetConnections(); });

    const QStringList expected{QStringLiteral("Connection timed out. Please try again."),
                               QStringLiteral("Network error. Please check your connection.")};
    for (auto &task : pending) {
        const auto outcome = QCoro::waitFor(task);
        QVERIFY(outcome.failure);
        QVERIFY2(expected.contains(outcome.failure->message), qPrintable(outcome.failure->message));
    }
    QVERIFY(m_api->isLoggedIn());
    QTRY_COMPARE(m_server->heldCount(), 0);
}

QTEST_GUILESS_MAIN(ApiTransportTest)
#include "tst_apitransport.moc"
