// One running application per user and data directory, and the command line
// that talks to it.
#include "remotecommand.h"
#include "singleinstance.h"

#include <QCoroTask>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class TestSingleInstance : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_runtime;

private Q_SLOTS:
    void init()
    {
        // The socket lives in the runtime folder: a private one per test.
        m_runtime = std::make_unique<QTemporaryDir>();
        QFile::setPermissions(m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime->path().toUtf8());
    }

    void laterLaunchHandsOverToTheFirst()
    {
        QTemporaryDir data;
        SingleInstance first(data.path());
        QString error;
        QVERIFY2(first.becomeInstance(&error), qPrintable(error));
        QSignalSpy raised(&first, &SingleInstance::activationRequested);
        first.setHandler([](QJsonObject request) -> QCoro::Task<QJsonObject> {
            co_return QJsonObject{{"ok", true}, {"state", "disconnected"}, {"asked", request.value("cmd")}};
        });

        // The second launch runs in another process; here its asks run on a
        // thread so that the first can answer on this one.
        SingleInstance second(data.path());
        const auto askFromAfar = [&](const QJsonObject &request) {
            std::atomic<bool> done = false;
            std::optional<QJsonObject> answer;
            std::thread asker([&] {
                answer = second.ask(request);
                done = true;
            });
            QTest::qWaitFor([&] { return done.load(); }, 10000);
            asker.join();
            return answer.value_or(QJsonObject{{"timeout", true}});
        };
        // A Wayland launcher's token comes along for the running window.
        QVERIFY(askFromAfar({{"cmd", "activate"}, {"activationToken", "launcher-token"}}).value("ok").toBool());
        QCOMPARE(raised.size(), 1);
        QCOMPARE(raised.first().first().toString(), QStringLiteral("launcher-token"));
        QCOMPARE(askFromAfar({{"cmd", "status"}}).value("asked").toString(), QStringLiteral("status"));

        // Another data directory is another application.
        QTemporaryDir other;
        QVERIFY(!SingleInstance(other.path()).ask({{"cmd", "ping"}}));
    }

    void socketLeftByACrashIsReplaced()
    {
        QTemporaryDir data;
        const QString path = SingleInstance::socketPath(data.path());
        // A bound socket that nobody listens on, as a killed run leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFile::exists(path));

        SingleInstance instance(data.path());
        QString error;
        QVERIFY2(instance.becomeInstance(&error), qPrintable(error));
    }

    void requestsThatNeverEndAreDropped()
    {
        QTemporaryDir data;
        SingleInstance instance(data.path());
        QString error;
        QVERIFY(instance.becomeInstance(&error));
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketPath(data.path()));
        QVERIFY(socket.waitForConnected(5000));
        socket.write(QByteArray(SingleInstance::maxRequestBytes + 10, 'x'));
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 5000);
        QCOMPARE(socket.readAll(), QByteArray());
    }

    void commandLineArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("kind"); // -1: refused
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("rest");
        using Kind = RemoteCommand::Kind;
        const QString self = QStringLiteral("corvane");
        QTest::newRow("plain launch") << QStringList{self, "--data-dir", "d"} << int(Kind::Activate) << QString()
                                      << QStringList{self, "--data-dir", "d"};
        QTest::newRow("status") << QStringList{self, "--status", "--json"} << int(Kind::Status) << QString()
                                << QStringList{self};
        QTest::newRow("connect to a server") << QStringList{self, "--connect", "Frankfurt", "--data-dir", "d"}
                                             << int(Kind::Connect) << QStringLiteral("Frankfurt")
                                             << QStringList{self, "--data-dir", "d"};
        QTest::newRow("connect to the nearest") << QStringList{self, "--connect", "--data-dir", "d"}
                                                << int(Kind::Connect) << QString() << QStringList{self, "--data-dir", "d"};
        QTest::newRow("two commands") << QStringList{self, "--status", "--disconnect"} << -1 << QString() << QStringList();
        QTest::newRow("json without status") << QStringList{self, "--json"} << -1 << QString() << QStringList();
    }

    void commandLineArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, kind);
        QFETCH(QString, server);
        QFETCH(QStringList, rest);
        QString error;
        const auto command = RemoteCommand::take(&arguments, &error);
        if (kind < 0) {
            QVERIFY(!command);
            QVERIFY(!error.isEmpty());
            return;
        }
        QVERIFY(command);
        QCOMPARE(int(command->kind), kind);
        QCOMPARE(command->server, server);
        QCOMPARE(arguments, rest);
    }

    void commandWithoutARunningApplicationFails()
    {
        QTemporaryDir data;
        QProcess corvane;
        corvane.start(qEnvironmentVariable("CORVANE_BIN_DIR") + QStringLiteral("/corvane"),
                      {QStringLiteral("--status"), QStringLiteral("--data-dir"), data.path()});
        QVERIFY(corvane.waitForFinished(30000));
        QCOMPARE(corvane.exitCode(), 1);
        QVERIFY(corvane.readAllStandardError().contains("not running"));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
