// One running application per data directory, and the command line that
// drives it: the real program, the reference backend, the simulated tunnel.

#include "appsession.h"
#include "core/platform/clientplatform.h"

#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace Corvane;

namespace {

constexpr int connectTimeoutMs = 60000;

QJsonObject statusOf(AppSession &app)
{
    const AppSession::CommandLineRun run = app.runCommandLine({QStringLiteral("--status"), QStringLiteral("--json")});
    if (run.exitCode != 0) {
        qWarning().noquote() << "[E2E] --status failed:" << run.errors;
        return {};
    }
    return QJsonDocument::fromJson(run.output).object();
}

// The app started and signed in, on its VPN page.
bool startSignedIn(AppSession &app)
{
    return app.start() && app.signIn(app.backend().demoUser(), app.backend().demoPassword())
        && app.waitForPage(QStringLiteral("/vpn"));
}

AppSession::CommandLineRun connectTo(AppSession &app, const QString &server)
{
    return app.runCommandLine({QStringLiteral("--connect"), server}, connectTimeoutMs);
}

} // namespace

class TestE2eCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void commandLineDrivesTheRunningApplication()
    {
        AppSession app(QStringLiteral("commandline"));
        QVERIFY(startSignedIn(app));
        QCOMPARE(statusOf(app).value("state").toString(), QStringLiteral("disconnected"));

        // A second plain launch hands over to the first and ends.
        const AppSession::CommandLineRun second = app.runCommandLine({}, 30000);
        QCOMPARE(second.exitCode, 0);

        const AppSession::CommandLineRun connect = connectTo(app, QStringLiteral("Paris"));
        QVERIFY2(connect.exitCode == 0, connect.errors.constData());
        QVERIFY2(connect.output.contains("State: connected"), connect.output.constData());
        QVERIFY(connect.output.contains("Server: Paris 01"));
        // The window shows what the command line did.
        QVERIFY(app.waitForText(app.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs));

        const QJsonObject status = statusOf(app);
        QCOMPARE(status.value("state").toString(), QStringLiteral("connected"));
        QCOMPARE(status.value("server").toString(), QStringLiteral("Paris 01"));
        QVERIFY(status.value("durationSeconds").toInteger(-1) >= 0);

        const AppSession::CommandLineRun unknown = connectTo(app, QStringLiteral("Atlantis"));
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY(unknown.errors.contains("no server matches"));

        const AppSession::CommandLineRun disconnect = app.runCommandLine({QStringLiteral("--disconnect")});
        QVERIFY2(disconnect.exitCode == 0, disconnect.errors.constData());
        QCOMPARE(statusOf(app).value("state").toString(), QStringLiteral("disconnected"));

        // A connect that fails says why, as the screen would.
        const AppSession::CommandLineRun offline = connectTo(app, QStringLiteral("Miami"));
        QCOMPARE(offline.exitCode, 1);
        QVERIFY2(offline.errors.contains("This server is offline."), offline.errors.constData());

        app.stopApp();
        const AppSession::CommandLineRun alone = app.runCommandLine({QStringLiteral("--status")});
        QCOMPARE(alone.exitCode, 1);
        QVERIFY(alone.errors.contains("not running"));
    }

    void connectToAnotherServerSwitchesTheTunnel()
    {
        AppSession app(QStringLiteral("commandline-switch"));
        QVERIFY(startSignedIn(app));
        const AppSession::CommandLineRun first = connectTo(app, QStringLiteral("Paris"));
        QVERIFY2(first.exitCode == 0, first.errors.constData());
        QString backendLog = app.backend().standardError();

        const AppSession::CommandLineRun toLondon = connectTo(app, QStringLiteral("London"));
        QVERIFY2(toLondon.exitCode == 0, toLondon.errors.constData());
        QVERIFY2(toLondon.output.contains("State: connected"), toLondon.output.constData());
        QVERIFY(toLondon.output.contains("Server: London 01"));
        // The answer came with London's own tunnel, after Paris's was gone:
        // its session closed at the backend, its tunnel stopped.
        const QString toLondonLog = QStringLiteral("starting the simulated WireGuard tunnel to 127.0.0.11:");
        QVERIFY2(QTest::qWaitFor([&] { return app.appLog().contains(toLondonLog); }, 5000), qPrintable(app.appLog()));
        const QString log = app.appLog();
        QVERIFY(log.lastIndexOf(QStringLiteral("the simulated WireGuard tunnel stopped"))
                < log.lastIndexOf(toLondonLog));
        backendLog += app.backend().standardError();
        QVERIFY2(backendLog.contains(QStringLiteral("WireGuard session closed on server \"12\"")),
                 qPrintable(backendLog));
        // Each session request names this platform and this machine.
        QVERIFY2(backendLog.contains(
                     QStringLiteral("client \"linux/" CORVANE_VERSION "+" CORVANE_BUILD_NUMBER "\" device \"%1\"")
                         .arg(ClientPlatform::deviceName())),
                 qPrintable(backendLog));
        QCOMPARE(statusOf(app).value("server").toString(), QStringLiteral("London 01"));

        // Already there: nothing to do, and no new tunnel.
        const qsizetype starts = app.appLog().count(QStringLiteral("starting the simulated WireGuard tunnel"));
        const AppSession::CommandLineRun again = connectTo(app, QStringLiteral("London"));
        QVERIFY2(again.exitCode == 0, again.errors.constData());
        QVERIFY(again.output.contains("Server: London 01"));
        AppSession::pause(300);
        QCOMPARE(app.appLog().count(QStringLiteral("starting the simulated WireGuard tunnel")), starts);
    }

    void connectDuringADisconnectWaitsForIt()
    {
        AppSession app(QStringLiteral("commandline-settle"));
        QVERIFY(startSignedIn(app));
        const AppSession::CommandLineRun first = connectTo(app, QStringLiteral("Paris"));
        QVERIFY2(first.exitCode == 0, first.errors.constData());

        // The connect arrives while the disconnect still settles.
        const std::unique_ptr<QProcess> disconnecting = app.startCommandLine({QStringLiteral("--disconnect")});
        QVERIFY(QTest::qWaitFor(
            [&] { return app.appLog().contains(QStringLiteral("disconnect asked from the command line")); }, 10000));
        const AppSession::CommandLineRun during = connectTo(app, QStringLiteral("Paris"));
        QVERIFY2(during.exitCode == 0, during.errors.constData());
        QVERIFY2(during.output.contains("State: connected"), during.output.constData());
        QCOMPARE(AppSession::finishCommandLine(*disconnecting).exitCode, 0);
        // And it stays so: the disconnect it waited for is over.
        AppSession::pause(1000);
        QCOMPARE(statusOf(app).value("state").toString(), QStringLiteral("connected"));
    }
};

QTEST_GUILESS_MAIN(TestE2eCommandLine)
#include "tst_e2e_commandline.moc"
