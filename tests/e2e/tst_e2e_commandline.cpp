// One running application per data directory, and the command line that
// drives it: the real program, the reference backend, the simulated tunnel.

#include "appsession.h"

#include <QJsonDocument>
#include <QTest>

#include <memory>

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

} // namespace

class TestE2eCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void commandLineDrivesTheRunningApplication()
    {
        AppSession app(QStringLiteral("commandline"));
        QVERIFY(app.start());
        QVERIFY(app.signIn(app.backend().demoUser(), app.backend().demoPassword()));
        QVERIFY(app.waitForPage(QStringLiteral("/vpn")));
        QCOMPARE(statusOf(app).value("state").toString(), QStringLiteral("disconnected"));

        // A second plain launch hands over to the first and ends.
        const AppSession::CommandLineRun second = app.runCommandLine({}, 30000);
        QCOMPARE(second.exitCode, 0);

        const AppSession::CommandLineRun connect
            = app.runCommandLine({QStringLiteral("--connect"), QStringLiteral("Paris")}, connectTimeoutMs);
        QVERIFY2(connect.exitCode == 0, connect.errors.constData());
        QVERIFY2(connect.output.contains("State: connected"), connect.output.constData());
        QVERIFY(connect.output.contains("Server: Paris 01"));
        // The window shows what the command line did.
        QVERIFY(app.waitForText(app.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs));

        const QJsonObject status = statusOf(app);
        QCOMPARE(status.value("state").toString(), QStringLiteral("connected"));
        QCOMPARE(status.value("server").toString(), QStringLiteral("Paris 01"));
        QVERIFY(status.value("durationSeconds").toInteger(-1) >= 0);

        const AppSession::CommandLineRun unknown
            = app.runCommandLine({QStringLiteral("--connect"), QStringLiteral("Atlantis")}, connectTimeoutMs);
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY(unknown.errors.contains("no server matches"));

        const AppSession::CommandLineRun disconnect = app.runCommandLine({QStringLiteral("--disconnect")});
        QVERIFY2(disconnect.exitCode == 0, disconnect.errors.constData());
        QCOMPARE(statusOf(app).value("state").toString(), QStringLiteral("disconnected"));

        app.stopApp();
        const AppSession::CommandLineRun alone = app.runCommandLine({QStringLiteral("--status")});
        QCOMPARE(alone.exitCode, 1);
        QVERIFY(alone.errors.contains("not running"));
    }
};

QTEST_GUILESS_MAIN(TestE2eCommandLine)
#include "tst_e2e_commandline.moc"
