// How the API client reads answers: the message of each error status, an
// answer that cannot be read, an answer longer than its request allows (and
// the public-IP echo's), and the largest answer there is.

#include "apiservicefixture.h"
#include "faultproxy.h"

#include "services/publicaddresslookup.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

using namespace Corvane;

namespace {

// An endless chunked answer to whatever is asked, sent from a thread of its
// own as fast as the client takes it (up to `maxBytes`), so that it keeps
// coming while the client's thread is busy.
class EndlessAnswerThread : public QThread
{
public:
    explicit EndlessAnswerThread(qint64 maxBytes)
        : m_maxBytes(maxBytes)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        m_server.moveToThread(this);
    }
    ~EndlessAnswerThread() override
    {
        m_stop = true;
        wait();
    }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(m_server.serverPort())); }

protected:
    void run() override
    {
        if (!m_server.waitForNewConnection(10000))
            return;
        std::unique_ptr<QTcpSocket> socket(m_server.nextPendingConnection());
        socket->waitForReadyRead(5000);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
        // The body starts once the client's thread is busy (see the test).
        socket->waitForBytesWritten(1000);
        QThread::msleep(300);
        const QByteArray data = QByteArray(R"({"id":1,"name":"x"},)").repeated(3000);
        const QByteArray chunk = QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
        for (qint64 sent = 0; sent < m_maxBytes && !m_stop && socket->state() == QAbstractSocket::ConnectedState;
             sent += chunk.size()) {
            socket->write(chunk);
            socket->waitForBytesWritten(1000);
        }
    }

private:
    QTcpServer m_server;
    qint64 m_maxBytes;
    std::atomic_bool m_stop = false;
};

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

class ApiAnswersTest : public ApiServiceFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void statusMessages_data();
    void statusMessages();
    void unreadableAnswersAreServerErrors_data();
    void unreadableAnswersAreServerErrors();
    void answersPastTheirLimitAreCutOff_data();
    void answersPastTheirLimitAreCutOff();
    void fullCatalogueFitsItsLimit();
    void answerIsBoundedWhileTheClientIsBusy();
    void publicAddressLookupCutsOffAnEndlessAnswer();
};

void ApiAnswersTest::statusMessages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    QTest::newRow("403") << 403 << QByteArray("{}") << "You don't have permission to do this.";
    QTest::newRow("404") << 404 << QByteArray("{}") << "Not found.";
    QTest::newRow("429") << 429 << QByteArray("{}") << "Too many requests. Please wait a moment.";
    QTest::newRow("400") << 400 << QByteArray("{}") << "Request failed (HTTP 400).";
    QTest::newRow("418") << 418 << QByteArray("[]") << "Request failed (HTTP 418).";
    QTest::newRow("500") << 500 << QByteArray("{}") << "Server error. Please try again later.";
    QTest::newRow("503 not json") << 503 << QByteArray("Service Unavailable")
                                  << "Server error. Please try again later.";
    QTest::newRow("server text") << 409 << QByteArray(R"({"error":" Server busy "})") << "Server busy";
    QTest::newRow("blank server text") << 404 << QByteArray(R"({"error":"    "})") << "Not found.";
    QTest::newRow("numeric server text") << 422 << QByteArray(R"({"error":42})") << "42";
    QTest::newRow("null server text") << 500 << QByteArray(R"({"error":null})")
                                      << "Server error. Please try again later.";
}

void ApiAnswersTest::statusMessages()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    m_server->setHandler([&](const HttpRequest &) { return HttpAnswer::raw(status, body); });
    restoreSignIn();

    const auto outcome = profile();
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->message, message);
    QCOMPARE(outcome.failure->status, std::optional<int>(status));
    QVERIFY(m_api->isLoggedIn());
}

void ApiAnswersTest::unreadableAnswersAreServerErrors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    const QByteArray nulls = R"({"id":null,"username":null,"status":null,"expires_at":null,"created_at":null})";
    QTest::newRow("profile, not JSON") << "/user/profile" << QByteArray("<html>Bad gateway</html>");
    QTest::newRow("profile, a list") << "/user/profile" << QByteArray(R"([{"status":"active"}])");
    QTest::newRow("profile, nulls") << "/user/profile" << nulls;
    QTest::newRow("profile, empty body") << "/user/profile" << QByteArray();
    QTest::newRow("profile, status a number") << "/user/profile" << QByteArray(R"({"username":"a","status":3})");
    QTest::newRow("profile, status blank") << "/user/profile" << QByteArray(R"({"username":"a","status":"  "})");
    QTest::newRow("position, not JSON") << "/vpn/geoip" << QByteArray("garbage");
    QTest::newRow("catalogue, not JSON") << "/vpn/servers" << QByteArray("<html>");
    QTest::newRow("WireGuard session, a list") << "/vpn/wg/connect" << QByteArray("[]");
}

// A successful status with an answer that cannot be read is the server's
// failure: it never reads as an empty record (an account "unknown", a
// position nowhere), and the sign-in stays.
void ApiAnswersTest::unreadableAnswersAreServerErrors()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    m_server->setHandler([&](const HttpRequest &request) {
        const bool spoiled = request.path == path || request.path == QLatin1String("/vpn/disconnect");
        return spoiled ? HttpAnswer::raw(200, body) : m_backend(request);
    });
    restoreSignIn();

    std::optional<Failure> failure;
    if (path == QLatin1String("/user/profile"))
        failure = profile().failure;
    else if (path == QLatin1String("/vpn/geoip"))
        failure = QCoro::waitFor(captured(m_api->geoip())).failure;
    else if (path == QLatin1String("/vpn/servers"))
        failure = QCoro::waitFor(captured(m_api->vpnServers())).failure;
    else
        failure = QCoro::waitFor(
                      captured(m_api->wgConnect({}, QStringLiteral("d"), {}, QStringLiteral("k"), QStringLiteral("1"))))
                      .failure;
    QVERIFY(failure);
    QVERIFY(failure->isApiException);
    QCOMPARE(failure->message, QStringLiteral("Server error. Please try again later."));
    QVERIFY(m_api->isLoggedIn());
    QCOMPARE(m_expiredCalls, 0);

    // An answer whose content nobody reads may be anything.
    QVERIFY_SUCCEEDS(m_api->vpnDisconnect());
}

void ApiAnswersTest::answersPastTheirLimitAreCutOff_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Fault>("fault");
    QTest::newRow("profile, announced 64 MiB") << "/user/profile" << Fault::huge;
    QTest::newRow("profile, endless") << "/user/profile" << Fault::endless;
    QTest::newRow("catalogue, endless") << "/vpn/servers" << Fault::endless;
}

// An answer longer than its request allows is cut off while it arrives and
// reported as the server's failure, long before any time limit; the client
// never holds more than the limit.
void ApiAnswersTest::answersPastTheirLimitAreCutOff()
{
    QFETCH(QString, path);
    QFETCH(Fault, fault);
    m_server->setHandler([this](const HttpRequest &request) {
        if (request.path == QLatin1String("/vpn/servers"))
            return HttpAnswer::json(200, {{QStringLiteral("servers"), QJsonArray()}});
        return m_backend(request);
    });
    FaultProxy proxy(m_server->baseUrl());
    QVERIFY(proxy.listen());
    proxy.inject(path, fault);
    makeApi(kRelaxed, proxy.url());
    restoreSignIn();

    QElapsedTimer clock;
    clock.start();
    std::optional<Failure> failure = path == QLatin1String("/vpn/servers")
        ? QCoro::waitFor(captured(m_api->vpnServers())).failure
        : profile().failure;
    QVERIFY(failure);
    QCOMPARE(failure->message, QStringLiteral("Server error. Please try again later."));
    QCOMPARE(failure->status, std::nullopt);
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(m_api->isLoggedIn());
    // Cut off once, not tried again.
    QCOMPARE(proxy.count(path), 1);

    proxy.clearAll();
    QVERIFY(profile().value);
}

// The largest answer there is, a catalogue of 100,000 servers as the backend
// writes them (host names and keys included), is within its limit.
void ApiAnswersTest::fullCatalogueFitsItsLimit()
{
    constexpr int serverCount = 100000;
    QByteArray catalogue("{\"servers\":[");
    for (int i = 0; i < serverCount; ++i) {
        if (i > 0)
            catalogue += ',';
        catalogue += QStringLiteral("{\"id\":%1,\"name\":\"Frankfurt %1\",\"hostname\":\"de-fra-%1.vpn.example.net\","
                                    "\"city\":\"Frankfurt\",\"country_code\":\"DE\",\"ip\":\"127.%2.%3.%4\","
                                    "\"lat\":50.11,\"lon\":8.68,\"online\":true,\"wg\":true,"
                                    "\"wg_public_key\":\"WFQDtog/R811Ej3IeJC7BP+hD4Gl0AiuTfsVHVFFfZQ=\"}")
                         .arg(i)
                         .arg(i >> 16)
                         .arg((i >> 8) & 0xff)
                         .arg(i & 0xff)
                         .toLatin1();
    }
    catalogue += "]}";
    QVERIFY(catalogue.size() > 16 * 1024 * 1024);
    m_server->setHandler([&](const HttpRequest &request) {
        if (request.path == QLatin1String("/vpn/servers"))
            return HttpAnswer::raw(200, catalogue);
        return m_backend(request);
    });
    restoreSignIn();
    const auto outcome = QCoro::waitFor(captured(m_api->vpnServers()));
    QVERIFY2(outcome.value, qPrintable(outcome.failure ? outcome.failure->message : QString()));
    QCOMPARE(outcome.value->size(), serverCount);
}

// An endless echo answer is cut off at its size limit, long before the time limit.
void ApiAnswersTest::publicAddressLookupCutsOffAnEndlessAnswer()
{
    LoopbackHttpServer echo;
    QVERIFY(echo.listen());
    FaultProxy proxy(QUrl(echo.url(QStringLiteral("/"))));
    QVERIFY(proxy.listen());
    proxy.inject(QStringLiteral("/ip"), Fault::endless);
    QObject owner;
    PublicAddressLookup lookup(proxy.throughProxy(QUrl(echo.url(QStringLiteral("/ip")))), 15s, &owner);
    QElapsedTimer clock;
    clock.start();
    const auto outcome = QCoro::waitFor(captured(lookup.lookup()));
    QVERIFY(outcome.failure);
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
}

// The limit holds below the client's thread too: an endless answer to a
// sign-in (a POST) that keeps coming while that thread is held up for a
// while does not pile up in memory.
void ApiAnswersTest::answerIsBoundedWhileTheClientIsBusy()
{
    constexpr qint64 sentAtMost = 400 * 1024 * 1024;
    EndlessAnswerThread endless(sentAtMost);
    endless.start();
    makeApi(kRelaxed, endless.baseUrl());
    QCoro::waitFor(m_api->init());
    const qint64 before = residentKb();
    auto signIn = capturedVoid(m_api->login(QStringLiteral("alice"), QStringLiteral("secret")));
    // Busy, as a window is while it lays out a screen, from after the
    // answer's headers until well into its body.
    QTimer::singleShot(150, [] { QThread::msleep(1500); });
    const auto failure = QCoro::waitFor(std::move(signIn));
    const qint64 grownKb = residentKb() - before;
    QVERIFY(failure);
    QCOMPARE(failure->message, QStringLiteral("Server error. Please try again later."));
    QVERIFY2(grownKb < 64 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grownKb)));
}

QTEST_GUILESS_MAIN(ApiAnswersTest)
#include "tst_apianswers.moc"
