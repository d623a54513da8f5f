// The real program on real display servers, as desktop users run it: Weston
// (Wayland, its headless backend) and Xvfb (X11). One run each: the first
// frame, sign-in, connect, a screenshot through the inspector, and a second
// launch that brings the window forward (on Wayland with the launcher's
// activation token).

#include "appsession.h"

#include <QTest>

namespace {

constexpr int connectTimeoutMs = 30000;
// Made up: the compositor only matches it against the tokens it gave out.
const QString launcherToken = QStringLiteral("corvane-e2e-activation-token");

} // namespace

class TestE2eDisplays : public QObject
{
    Q_OBJECT

private slots:
    void signInConnectAndRelaunch_data()
    {
        QTest::addColumn<DisplayServer::Kind>("kind");
        QTest::addColumn<QString>("platform");
        QTest::newRow("wayland") << DisplayServer::Kind::Wayland << QStringLiteral("wayland");
        QTest::newRow("x11") << DisplayServer::Kind::X11 << QStringLiteral("xcb");
    }

    void signInConnectAndRelaunch()
    {
        QFETCH(DisplayServer::Kind, kind);
        QFETCH(QString, platform);
        AppSession app(QStringLiteral("display-") + QString::fromLatin1(QTest::currentDataTag()));
        app.setDisplayServer(kind);
        QVERIFY(app.start());
        auto report = qScopeGuard([&app] {
            if (QTest::currentTestFailed())
                qInfo().noquote() << "app log:\n" << app.appLog();
        });

        const auto shown = app.window();
        QVERIFY(shown);
        QCOMPARE(shown->platform, platform);
        QVERIFY(app.signIn(app.backend().demoUser(), app.backend().demoPassword()));
        QVERIFY(app.waitForPage(QStringLiteral("/vpn")));
        QVERIFY(app.framesShown().value_or(0) > 0);
        QVERIFY(app.waitForIdleCard());
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForCardText(QStringLiteral("Connected"), connectTimeoutMs));
        QVERIFY(app.screenshot(QStringLiteral("connected")));

        // The launcher hands a second launch its activation token; the
        // running instance is the one that must show it to the compositor.
        const AppSession::CommandLineRun second
            = app.runCommandLine({}, 30000, {{QStringLiteral("XDG_ACTIVATION_TOKEN"), launcherToken}});
        QCOMPARE(second.exitCode, 0);
        const auto window = app.window();
        QVERIFY(window);
        QVERIFY(window->visible && !window->minimized);
        // Only Wayland has such tokens (X11's startup notification is another thing).
        if (kind == DisplayServer::Kind::Wayland)
            QTRY_VERIFY_WITH_TIMEOUT(app.appLog().contains(QLatin1String("[Window] activating with the launcher's token")),
                                     5000);
        // Still connected: the window came forward, nothing else changed.
        QVERIFY(app.waitForCardText(QStringLiteral("Connected"), 1000));
    }
};

QTEST_GUILESS_MAIN(TestE2eDisplays)
#include "tst_e2e_displays.moc"
