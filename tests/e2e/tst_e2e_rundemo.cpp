// The README's own demo commands, end to end and headless: `./run.sh` (the
// simulated tunnel) and, as root, `./run.sh --real-tunnel` (a WireGuard peer
// in network namespaces the script makes). The account the script prints
// signs in, the VPN connects (through the real tunnel the peer answers the
// README's ping), and quitting the app ends the script with status 0 and
// leaves no namespace behind. The script is told where the built programs
// are, so it installs and builds nothing.

#include "appsession.h"
#include "namespacelab.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

constexpr int accountTimeoutMs = 30000;
constexpr int connectTimeoutMs = 60000;
constexpr int endTimeoutMs = 20000;

// The program called `name` among the processes whose parent is `parent`.
qint64 childNamed(qint64 parent, const QByteArray &name)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ..."; comm may hold spaces, so split at the last ')'.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1].toLongLong() == parent && line.mid(open + 1, close - open - 1) == name)
            return pid;
    }
    return 0;
}

bool namespaceExists(const QString &name)
{
    QProcess list;
    list.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
    list.waitForFinished(10000);
    return list.readAllStandardOutput().contains(name.toUtf8());
}

} // namespace

class TestE2eRunDemo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readmeDemo_data()
    {
        QTest::addColumn<bool>("realTunnel");
        QTest::newRow("./run.sh") << false;
        QTest::newRow("sudo ./run.sh --real-tunnel") << true;
    }

    void readmeDemo()
    {
        QFETCH(bool, realTunnel);
        if (realTunnel) {
            if (const QString reason = NamespaceLab::skipReason(); !reason.isEmpty())
                QSKIP(qPrintable(QStringLiteral("a real tunnel %1").arg(reason)));
        }
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString tag = QString::number(QCoreApplication::applicationPid() % 1000000);
        const QString clientNamespace = QStringLiteral("corvane-demo%1-client").arg(tag);
        const QString runtimeDir = work.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtimeDir));
        QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        AppSession app(realTunnel ? QStringLiteral("rundemo-real") : QStringLiteral("rundemo"));
        const quint16 inspectorPort = AppSession::freePort();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // What a newcomer's terminal without a display has, no more.
        for (const char *name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "CORVANE_API_BASE_URL",
              "CORVANE_IP_ECHO_URL", "CORVANE_SIMULATED_TUNNEL", "CORVANE_BACKEND_PORT"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("CORVANE_DEMO_BIN_DIR"), qEnvironmentVariable("CORVANE_BIN_DIR"));
        environment.insert(QStringLiteral("CORVANE_DEMO_TAG"), tag);
        environment.insert(QStringLiteral("CORVANE_DATA_DIR"), work.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        environment.insert(QStringLiteral("CORVANE_INSPECTOR_PORT"), QString::number(inspectorPort));
        environment.insert(QStringLiteral("CORVANE_INSPECTOR_TOKEN"), QString::fromLatin1(app.inspectorToken()));
        // Never the machine's own tunnel service: simulated, or the script's.
        environment.insert(QStringLiteral("CORVANE_TUNNEL_SERVICE_SOCKET"), QString());

        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.setProcessEnvironment(environment);
        QStringList arguments{qEnvironmentVariable("CORVANE_SOURCE_DIR") + QStringLiteral("/run.sh")};
        if (realTunnel)
            arguments << QStringLiteral("--real-tunnel");
        script.start(QStringLiteral("bash"), arguments);
        QVERIFY(script.waitForStarted());
        QByteArray output;
        const auto finished = qScopeGuard([&] {
            if (script.state() != QProcess::NotRunning) {
                // The app first, so the script can still clean up after it.
                if (const qint64 pid = childNamed(script.processId(), "corvane"))
                    ::kill(pid_t(pid), SIGTERM);
                if (!script.waitForFinished(endTimeoutMs))
                    script.terminate();
                if (!script.waitForFinished(endTimeoutMs))
                    script.kill();
                script.waitForFinished();
            }
            output += script.readAll();
            if (QTest::currentTestFailed())
                qInfo().noquote() << "script output:\n" << output << "\napp log:\n" << app.appLog();
        });

        // The account it prints, every time.
        static const QRegularExpression account(QStringLiteral("^demo account: (\\S+) (\\S+)$"),
                                                QRegularExpression::MultilineOption);
        QRegularExpressionMatch match;
        const QDeadlineTimer accountDeadline(accountTimeoutMs);
        while (!(match = account.match(QString::fromUtf8(output))).hasMatch() && !accountDeadline.hasExpired()
               && script.state() == QProcess::Running) {
            script.waitForReadyRead(200);
            output += script.readAll();
        }
        QVERIFY2(match.hasMatch(), "the script printed no demo account");
        QVERIFY(output.contains("Backend: "));

        // The app listens on loopback of the namespace it runs in.
        bool attached = false;
        const auto attach = [&] { attached = app.attachInspector(inspectorPort); };
        if (realTunnel)
            QVERIFY(NamespaceLab::inNamespace(clientNamespace, attach));
        else
            attach();
        QVERIFY(attached);
        QVERIFY(app.signIn(match.captured(1), match.captured(2)));
        QVERIFY(app.waitForPage(QStringLiteral("/vpn")));
        QVERIFY(app.waitFor(app.cardStatusId(), [](const ItemState &s) { return AppSession::isIdleText(s.text); }));
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForText(app.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs));
        QCOMPARE(app.find(QStringLiteral("vpn_simulated_notice")).visible, !realTunnel);
        if (realTunnel) {
            // The README's check, in the namespace the script made.
            output += script.readAll();
            QVERIFY(output.contains(QStringLiteral("ip netns exec %1 ping 10.66.0.1").arg(clientNamespace).toUtf8()));
            bool answered = false;
            for (int attempt = 0; attempt < 5 && !answered; ++attempt) {
                answered = NamespaceLab::run({},
                                             {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"),
                                              clientNamespace, QStringLiteral("ping"), QStringLiteral("-c"),
                                              QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("2"),
                                              NamespaceLab::serverTunnelAddress});
            }
            QVERIFY2(answered, "the peer did not answer through the tunnel");
        }

        // Quit, as the tray's Quit does: the script ends with the app.
        const qint64 appPid = childNamed(script.processId(), "corvane");
        QVERIFY(appPid > 0);
        QCOMPARE(::kill(pid_t(appPid), SIGTERM), 0);
        QVERIFY2(script.waitForFinished(endTimeoutMs), "the script did not end after the app quit");
        output += script.readAll();
        QCOMPARE(script.exitStatus(), QProcess::NormalExit);
        QCOMPARE(script.exitCode(), 0);
        QVERIFY(!namespaceExists(clientNamespace));
    }
};

QTEST_GUILESS_MAIN(TestE2eRunDemo)
#include "tst_e2e_rundemo.moc"
