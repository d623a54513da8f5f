// The reference backend under abuse: oversized and slow requests, idle
// connections, a burst of sign-ins, running out of file descriptors.
#include "backendprocess.h"
#include "backendserver.h"
#include "connectionguard.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

namespace {

std::unique_ptr<BackendServer> startServer(const ConnectionLimits &limits = {})
{
    Result<Seed> seed = Seed::load(Seed::defaultPath());
    if (!seed) {
        qWarning().noquote() << seed.error();
        return nullptr;
    }
    auto server = std::make_unique<BackendServer>(std::move(*seed), std::chrono::seconds(3600), limits);
    if (const Result<> listening = server->listen(0, std::nullopt); !listening) {
        qWarning().noquote() << listening.error();
        return nullptr;
    }
    return server;
}

std::unique_ptr<QTcpSocket> connectTo(const QUrl &baseUrl)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, quint16(baseUrl.port()));
    if (!socket->waitForConnected(5000))
        return nullptr;
    return socket;
}

// Everything the server sends until it closes the connection.
QByteArray readUntilClosed(QTcpSocket &socket, int timeoutMs = 10000)
{
    QByteArray received;
    // The caller judges what came: a timeout shows in it.
    (void)QTest::qWaitFor(
        [&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    return received + socket.readAll();
}

QByteArray loginRequest(const QString &user, const QString &password)
{
    const QByteArray body = QJsonDocument(QJsonObject{{"username", user}, {"password", password}}).toJson();
    return "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

const QByteArray versionRequest = "GET /api/app/version?platform=macos HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// User and system CPU time of a process, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

} // namespace

class BackendAbuseTest : public QObject
{
    Q_OBJECT

private slots:
    void verdictOfABufferedRequest_data()
    {
        QTest::addColumn<QByteArray>("buffered");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("close");
        using Kind = ConnectionGuard::Verdict::Kind;
        const QByteArray fill(20 * 1024, 'a');
        QTest::newRow("headers still coming")
            << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n") << int(Kind::Incomplete) << false;
        QTest::newRow("plain GET") << versionRequest << int(Kind::Acceptable) << false;
        QTest::newRow("Connection: close, any case")
            << QByteArray("GET / HTTP/1.1\r\nconnection:  Close\r\n\r\n") << int(Kind::Acceptable) << true;
        QTest::newRow("declared body too large")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\n{") << int(Kind::BodyTooLarge) << false;
        QTest::newRow("declared body at the limit")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 65536\r\n\r\n") << int(Kind::Acceptable) << false;
        QTest::newRow("endless headers") << QByteArray("GET / HTTP/1.1\r\nX: " + fill) << int(Kind::HeadersTooLarge)
                                         << false;
        QTest::newRow("one huge header, then the end")
            << QByteArray("GET / HTTP/1.1\r\nX: " + fill + "\r\n\r\n") << int(Kind::HeadersTooLarge) << false;
        QTest::newRow("header named like another")
            << QByteArray("GET / HTTP/1.1\r\nX-Connection: close\r\nX-Content-Length: 99999999\r\n\r\n")
            << int(Kind::Acceptable) << false;
    }

    void verdictOfABufferedRequest()
    {
        QFETCH(QByteArray, buffered);
        QFETCH(int, kind);
        QFETCH(bool, close);
        const ConnectionLimits limits;
        const auto verdict =
            ConnectionGuard::inspect(buffered.left(limits.maxHeaderBytes + 1), buffered.size(), limits);
        QCOMPARE(int(verdict.kind), kind);
        QCOMPARE(verdict.closeAfterAnswer, close);
    }

    void oversizedRequestsAreRefusedBeforeTheyArrive_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("status");
        // Only the start is sent: the answer must not wait for the rest.
        QTest::newRow("1 GB body declared")
            << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 1073741824\r\n\r\n")
                + QByteArray(1024, '{')
            << QByteArray("413");
        QTest::newRow("headers without end")
            << QByteArray("GET /api/app/version HTTP/1.1\r\n") + QByteArray(40 * 1024, 'h') << QByteArray("431");
    }

    void oversizedRequestsAreRefusedBeforeTheyArrive()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, status);
        const auto server = startServer();
        QVERIFY(server);
        const auto socket = connectTo(server->baseUrl());
        QVERIFY(socket);
        socket->write(sent);
        const QByteArray answer = readUntilClosed(*socket);
        QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.left(200).constData());
    }

    void brokenChunkedBodiesAreAnsweredAndClosed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("empty chunk size") << QByteArray("\r\nabc\r\n0\r\n\r\n") << QByteArray("400");
        QTest::newRow("size not hexadecimal, nothing after") << QByteArray("G\r\n") << QByteArray("400");
        QTest::newRow("bare line feeds") << QByteArray("3\nabc\n0\n\n") << QByteArray("400");
        QTest::newRow("data longer than its size") << QByteArray("3\r\nabcXX0\r\n\r\n") << QByteArray("400");
        QTest::newRow("chunk past the body limit") << QByteArray("100000\r\nabc") << QByteArray("413");
        QTest::newRow("size that overflows") << QByteArray("7FFFFFFFFFFFFFFF\r\nabc") << QByteArray("413");
    }

    // A chunked body whose framing is broken gets its answer and the
    // connection closes, at once; the HTTP server alone would wait on it
    // without an answer until the connection idled out.
    void brokenChunkedBodiesAreAnsweredAndClosed()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, status);
        const auto server = startServer();
        QVERIFY(server);
        const auto socket = connectTo(server->baseUrl());
        QVERIFY(socket);
        socket->write("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n"
                      + body);
        const QByteArray answer = readUntilClosed(*socket, 5000);
        QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.left(200).constData());
        QCOMPARE(socket->state(), QAbstractSocket::UnconnectedState);

        // A well-formed chunked body still reaches its route.
        const auto sound = connectTo(server->baseUrl());
        QVERIFY(sound);
        const QByteArray json = QJsonDocument(QJsonObject{{"username", "nobody"}, {"password", "wrong"}}).toJson();
        sound->write("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                     "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                     + QByteArray::number(json.size(), 16) + "\r\n" + json + "\r\n0\r\n\r\n");
        QVERIFY(readUntilClosed(*sound, 5000).startsWith("HTTP/1.1 401"));
    }

    void slowAndIdleConnectionsAreClosed()
    {
        ConnectionLimits limits;
        limits.headerTimeout = 300ms;
        limits.idleTimeout = 600ms;
        const auto server = startServer(limits);
        QVERIFY(server);
        const auto slow = connectTo(server->baseUrl());
        const auto idle = connectTo(server->baseUrl());
        QVERIFY(slow && idle);
        slow->write("GET /api/app/version HTTP/1.1\r\nHost:");
        QVERIFY(readUntilClosed(*slow).startsWith("HTTP/1.1 408"));
        QCOMPARE(readUntilClosed(*idle), QByteArray());
        QCOMPARE(idle->state(), QAbstractSocket::UnconnectedState);
    }

    void connectionCloseIsHonoured()
    {
        const auto server = startServer();
        QVERIFY(server);
        const auto socket = connectTo(server->baseUrl());
        QVERIFY(socket);
        socket->write("GET /api/app/version?platform=macos HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const QByteArray answer = readUntilClosed(*socket, 5000);
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QCOMPARE(socket->state(), QAbstractSocket::UnconnectedState);
    }

    void signInsDoNotHoldUpOtherRequests()
    {
        const auto server = startServer();
        QVERIFY(server);
        const QString user = server->seed().demo->username;
        const QString password = server->seed().demo->password;
        // Enough to keep every hashing thread busy for a while on a machine
        // with many fast cores too (one hash can take under 50 ms), and few
        // enough to fit the listen queue: the server accepts only once this
        // test returns to the event loop.
        const int logins = std::clamp(3 * QThread::idealThreadCount(), 6, 40);
        std::vector<std::unique_ptr<QTcpSocket>> signIns;
        for (int i = 0; i < logins; ++i) {
            signIns.push_back(connectTo(server->baseUrl()));
            QVERIFY(signIns.back());
            signIns.back()->write(loginRequest(user, password));
        }
        QTest::qWait(50); // the sign-ins reach the server first
        const auto other = connectTo(server->baseUrl());
        QVERIFY(other);
        other->write(versionRequest);
        QVERIFY(QTest::qWaitFor([&] { return other->bytesAvailable() > 0; }, 10000));
        int answered = 0;
        for (const auto &socket : signIns)
            answered += socket->bytesAvailable() > 0 ? 1 : 0;
        // Hashing one password takes a good part of a second; the unrelated
        // request did not wait for all of them.
        QVERIFY2(answered < logins, qPrintable(QString::number(answered)));
        for (const auto &socket : signIns) {
            QVERIFY(QTest::qWaitFor([&] { return socket->canReadLine(); }, 30000));
            QVERIFY(socket->readLine().startsWith("HTTP/1.1 200"));
        }
    }

    // A client that leaves while its password is being checked (an app
    // killed during sign-in) must not take the server down when the answer
    // is ready; the others still get theirs.
    void signInsCutOffLeaveTheServerUp()
    {
        BackendProcess backend;
        QVERIFY(backend.startDemo());
        const QUrl base = backend.baseUrl();
        const auto kept = connectTo(base);
        QVERIFY(kept);
        for (int i = 0; i < 4; ++i) {
            const auto leaving = connectTo(base);
            QVERIFY(leaving);
            leaving->write(loginRequest(backend.demoUser(), backend.demoPassword()));
            QVERIFY(leaving->waitForBytesWritten(5000));
            QTest::qWait(20); // read and handed to a worker, then the client is gone
            leaving->abort();
        }
        kept->write(loginRequest(backend.demoUser(), backend.demoPassword()));
        QVERIFY(QTest::qWaitFor([&] { return kept->canReadLine() || !backend.isRunning(); }, 30000));
        QVERIFY2(backend.isRunning(), qPrintable(backend.standardError().right(2000)));
        QVERIFY(kept->readLine().startsWith("HTTP/1.1 200"));
        const auto later = connectTo(base);
        QVERIFY(later);
        later->write(versionRequest);
        QVERIFY(QTest::qWaitFor([&] { return later->canReadLine(); }, 10000));
        QVERIFY(later->readLine().startsWith("HTTP/1.1 200"));
    }

    void outOfFileDescriptorsDoesNotSpin()
    {
        BackendProcess backend;
        backend.setFileDescriptorLimit(48);
        QVERIFY(backend.startDemo());
        const QUrl base = backend.baseUrl();
        {
            // Served first, so the server has already drained its queue once
            // (an accept that found nothing) before the descriptors run out.
            const auto first = connectTo(base);
            QVERIFY(first);
            first->write(versionRequest);
            QVERIFY(QTest::qWaitFor([&] { return first->canReadLine(); }, 10000));
        }
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < 80; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, quint16(base.port()));
            clients.push_back(std::move(socket));
        }
        QTest::qWait(1000);
        const qint64 before = cpuTicks(backend.processId());
        QTest::qWait(2000);
        const qint64 after = cpuTicks(backend.processId());
        QVERIFY(before >= 0 && after >= 0);
        // Spinning on accept would burn about 2 s (200 ticks) in this window.
        QVERIFY2(after - before < 60, qPrintable(QString::number(after - before)));
        clients.clear();
        const auto socket = connectTo(base);
        QVERIFY(socket);
        socket->write(versionRequest);
        QVERIFY(QTest::qWaitFor([&] { return socket->canReadLine(); }, 10000));
        QVERIFY(socket->readLine().startsWith("HTTP/1.1 200"));
    }
};

QTEST_GUILESS_MAIN(BackendAbuseTest)
#include "tst_backendabuse.moc"
