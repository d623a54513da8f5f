// One running application per user and data directory, and the command line
// that talks to it.
#include "otherlocaluser.h"
#include "remotecommand.h"
#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDir>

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

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
        const Result<> became = first.becomeInstance();
        QVERIFY2(became, qPrintable(became.error()));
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
            // Joined either way: the answer says whether it came in time.
            (void)QTest::qWaitFor([&] { return done.load(); }, 10000);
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
        const QString path = SingleInstance::socketPath(data.path()).value();
        // A bound socket that nobody listens on, as a killed run leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFile::exists(path));

        SingleInstance instance(data.path());
        const Result<> became = instance.becomeInstance();
        QVERIFY2(became, qPrintable(became.error()));
    }

    void requestsThatNeverEndAreDropped()
    {
        QTemporaryDir data;
        SingleInstance instance(data.path());
        QVERIFY(instance.becomeInstance());
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketPath(data.path()).value());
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
        QTest::newRow("connect to a server")
            << QStringList{self, "--connect", "Frankfurt", "--data-dir", "d"} << int(Kind::Connect)
            << QStringLiteral("Frankfurt") << QStringList{self, "--data-dir", "d"};
        QTest::newRow("connect to the nearest")
            << QStringList{self, "--connect", "--data-dir", "d"} << int(Kind::Connect) << QString()
            << QStringList{self, "--data-dir", "d"};
        QTest::newRow("two commands") << QStringList{self, "--status", "--disconnect"} << -1 << QString()
                                      << QStringList();
        QTest::newRow("json without status") << QStringList{self, "--json"} << -1 << QString() << QStringList();
    }

    void commandLineArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, kind);
        QFETCH(QString, server);
        QFETCH(QStringList, rest);
        const auto command = RemoteCommand::take(&arguments);
        if (kind < 0) {
            QVERIFY(!command);
            QVERIFY(!command.error().isEmpty());
            return;
        }
        QVERIFY(command);
        QCOMPARE(int(command->kind), kind);
        QCOMPARE(command->server, server);
        QCOMPARE(arguments, rest);
    }

    // Without a session's runtime folder (su, cron, some SSH set-ups) the
    // socket's folder sits in the temp folder every local user shares; what
    // another user plants there must not answer for the application.
    void anotherUserCannotAnswerForTheApplication_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::newRow("socket at the name earlier versions used") << "shared";
        QTest::newRow("folder made in our place") << "squatted";
        QTest::newRow("their socket in our folder") << "moved in";
    }

    void anotherUserCannotAnswerForTheApplication()
    {
        QFETCH(QString, plant);
        OtherLocalUser other;
        if (!other.valid())
            QSKIP("needs root to make a second local user");
        QTemporaryDir shared; // stands in for /tmp
        QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
        QTemporaryDir data;
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(shared.path()));
        const auto restore = qScopeGuard([] { qunsetenv("TMPDIR"); });
        if (QFile::exists(QStringLiteral("/run/user/%1").arg(::getuid())))
            QSKIP("this user has a session runtime folder; nothing falls back to the temp folder");

        const QByteArray madeUp = R"({"ok":true,"state":"connected","server":"Planted"})"
                                  "\n";
        const QString ours = QDir(shared.path()).filePath(QStringLiteral("corvane-%1").arg(::getuid()));
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(QDir(data.path()).absolutePath().toUtf8(), QCryptographicHash::Sha256)
                .toHex()
                .left(16));
        const QString name = QStringLiteral("corvane-%1-%2.sock").arg(::getuid()).arg(digest);
        // Taking Qt's runtime folder in the temp folder first sent earlier
        // versions to the temp folder itself.
        const QString qtRuntime =
            QDir(shared.path())
                .filePath(QStringLiteral("runtime-%1").arg(QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name)));
        if (plant == QLatin1String("shared")) {
            QVERIFY(other.listen({qtRuntime}, QDir(shared.path()).filePath(name), madeUp));
        } else if (plant == QLatin1String("squatted")) {
            QVERIFY(other.listen({qtRuntime, ours}, QDir(ours).filePath(name), madeUp));
        } else {
            const QString path = SingleInstance::socketPath(data.path()).value();
            QCOMPARE(path, QDir(ours).filePath(name));
            const QString theirs = QDir(shared.path()).filePath(QStringLiteral("theirs.sock"));
            QVERIFY(other.listen({}, theirs, madeUp));
            QVERIFY(QFile::rename(theirs, path));
        }

        QProcess corvane;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TMPDIR"), shared.path());
        corvane.setProcessEnvironment(environment);
        corvane.start(qEnvironmentVariable("CORVANE_BIN_DIR") + QStringLiteral("/corvane"),
                      {QStringLiteral("--status"), QStringLiteral("--data-dir"), data.path()});
        QVERIFY(corvane.waitForFinished(30000));
        const QByteArray printed = corvane.readAllStandardOutput();
        const QByteArray complaints = corvane.readAllStandardError();
        QVERIFY2(!printed.contains("Planted"), printed.constData());
        QCOMPARE(corvane.exitCode(), 1);
        QVERIFY2(other.received().isEmpty(), other.received().constData());
        if (plant != QLatin1String("shared"))
            QVERIFY2(complaints.contains("another user"), complaints.constData());
    }

    void instanceAnswersNoOtherUser()
    {
        OtherLocalUser other;
        if (!other.valid())
            QSKIP("needs root to make a second local user");
        QTemporaryDir data;
        SingleInstance instance(data.path());
        const Result<> became = instance.becomeInstance();
        QVERIFY2(became, qPrintable(became.error()));
        QSignalSpy raised(&instance, &SingleInstance::activationRequested);
        // Opened up by hand, as a careless set-up might leave it.
        const QString path = SingleInstance::socketPath(data.path()).value();
        QVERIFY(QFile::setPermissions(m_runtime->path(), QFileDevice::Permissions(0x7711)));
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x7777)));
        const std::optional<QByteArray> answer = other.knock(path,
                                                             R"({"cmd":"activate"})"
                                                             "\n");
        QVERIFY(answer);                 // it got through to the socket...
        QCOMPARE(*answer, QByteArray()); // ...and was let go unanswered
        QCOMPARE(raised.size(), 0);
    }

    // From a terminal without any display (SSH, a TTY, a script).
    void commandLineWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("errors");
        QTest::newRow("status, nothing running")
            << QStringList{"--status"} << 1 << QByteArray() << QByteArray("not running");
        QTest::newRow("disconnect, nothing running")
            << QStringList{"--disconnect"} << 1 << QByteArray() << QByteArray("not running");
        QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("Exit status:\n  0  done") << QByteArray();
        QTest::newRow("help wins") << QStringList{"--status", "-h"} << 0 << QByteArray("--connect [SERVER]")
                                   << QByteArray();
        QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("corvane " CORVANE_VERSION " (build")
                                 << QByteArray();
        QTest::newRow("misused") << QStringList{"--json"} << 2 << QByteArray() << QByteArray("--help");
        QTest::newRow("unknown option") << QStringList{"--status", "--colour"} << 2 << QByteArray()
                                        << QByteArray("Unknown option 'colour'");
    }

    void commandLineWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, errors);
        QTemporaryDir data;
        QProcess corvane;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        corvane.setProcessEnvironment(environment);
        corvane.start(qEnvironmentVariable("CORVANE_BIN_DIR") + QStringLiteral("/corvane"),
                      arguments + QStringList{QStringLiteral("--data-dir"), data.path()});
        QVERIFY(corvane.waitForFinished(30000));
        const QByteArray printed = corvane.readAllStandardOutput();
        const QByteArray complaints = corvane.readAllStandardError();
        QVERIFY2(corvane.exitStatus() == QProcess::NormalExit, complaints.constData());
        QCOMPARE(corvane.exitCode(), exitCode);
        QVERIFY2(printed.contains(output), printed.constData());
        QVERIFY2(complaints.contains(errors), complaints.constData());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
