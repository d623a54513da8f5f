// The real program on real display servers, as desktop users run it: Weston
// (Wayland, its headless backend) and Xvfb (X11), with a panel on the session
// bus and a notification server (run inside dbus-run-session). One run each:
// the first frame, sign-in, connect, a screenshot through the inspector, then
// a second launch, a click on the tray icon and one on a notification, which
// bring the window forward (on Wayland with the activation token the
// launcher, the panel or the notification server gives).

#include "appsession.h"
#include "scenedriver.h"
#include "statusnotifierwatcherstandin.h"
#include "testnotificationserver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QTest>

namespace {

constexpr int connectTimeoutMs = 30000;
// Made up: the compositor only matches it against the tokens it gave out.
const QString launcherToken = QStringLiteral("corvane-e2e-activation-token");
const QString activationLine = QStringLiteral("[Window] activating with the launcher's token");

bool callTrayIcon(const QString &item, const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                       QStringLiteral("org.kde.StatusNotifierItem"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

// Presses the window's close button until it hides (the program learns of
// the panel a little after the icon registers; until then a close minimises).
bool hideWindow(AppSession &app)
{
    const QDeadlineTimer deadline(10000);
    std::optional<WindowState> window;
    do {
        window = app.window(true);
    } while (window && window->visible && !deadline.hasExpired() && (AppSession::pause(100), true));
    return window && !window->visible;
}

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
        StatusNotifierWatcherStandIn panel;
        QVERIFY(panel.isConnected() && panel.appear());
        TestNotificationServer notifications;
        QVERIFY(notifications.registerOnBus());
        AppSession app(QStringLiteral("display-") + QString::fromLatin1(QTest::currentDataTag()));
        app.setDisplayServer(kind);
        app.useTestSessionBus();
        QVERIFY(app.start());
        auto report = qScopeGuard([&app] {
            if (QTest::currentTestFailed())
                qInfo().noquote() << "app log:\n" << app.appLog();
        });

        const auto shown = app.window();
        QVERIFY(shown);
        QCOMPARE(shown->platform, platform);
        // The sign-in page as the display's renderer draws it: the map's
        // dark backdrop fills the corner, not the window's backdrop behind it.
        QVERIFY(app.waitForPage(QStringLiteral("/login")));
        QVERIFY(app.screenshot(QStringLiteral("sign-in")));
        const QImage signIn(
            QDir(screenshotDirectory())
                .filePath(
                    QStringLiteral("e2e-display-%1-sign-in.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
        QVERIFY(!signIn.isNull());
        const QColor corner = signIn.pixelColor(4, 4);
        QVERIFY2(corner.red() + corner.green() + corner.blue() < 100 && corner.blue() > corner.red(),
                 qPrintable(corner.name()));
        QVERIFY(app.signIn(app.backend().demoUser(), app.backend().demoPassword()));
        QVERIFY(app.waitForPage(QStringLiteral("/vpn")));
        QVERIFY(app.framesShown().value_or(0) > 0);
        QVERIFY(app.waitForIdleCard());
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForCardText(QStringLiteral("Connected"), connectTimeoutMs));
        QVERIFY(app.screenshot(QStringLiteral("connected")));

        // The launcher hands a second launch its activation token; the
        // running instance is the one that must show it to the compositor.
        const AppSession::CommandLineRun second =
            app.runCommandLine({}, 30000, {{QStringLiteral("XDG_ACTIVATION_TOKEN"), launcherToken}});
        QCOMPARE(second.exitCode, 0);
        const auto window = app.window();
        QVERIFY(window);
        QVERIFY(window->visible && !window->minimized);
        // Only Wayland has such tokens (X11's startup notification is another thing).
        const bool wayland = kind == DisplayServer::Kind::Wayland;
        QTRY_COMPARE_WITH_TIMEOUT(app.appLog().count(activationLine), wayland ? 1 : 0, 5000);

        // The panel hands the icon a token before the click that brings the
        // hidden window back.
        QTRY_VERIFY_WITH_TIMEOUT(!panel.items().isEmpty(), 10000);
        QVERIFY(hideWindow(app));
        const QString item = panel.items().constFirst();
        QVERIFY(callTrayIcon(item, QStringLiteral("ProvideXdgActivationToken"), {launcherToken}));
        QVERIFY(callTrayIcon(item, QStringLiteral("Activate"), {0, 0}));
        QTRY_VERIFY_WITH_TIMEOUT(app.window() && app.window()->visible, 5000);
        QCOMPARE(app.appLog().count(activationLine), wayland ? 2 : 0);

        // So does the server for a click on a notification (the connection's).
        QVERIFY2(!notifications.shown().isEmpty(), "no notification shown");
        const uint notice = notifications.shown().keys().constFirst();
        QVERIFY(hideWindow(app));
        notifications.invokeAction(notice, QStringLiteral("default"), launcherToken);
        QTRY_VERIFY_WITH_TIMEOUT(app.window() && app.window()->visible, 5000);
        QCOMPARE(app.appLog().count(activationLine), wayland ? 3 : 0);
        // Still connected: the window came forward, nothing else changed.
        QVERIFY(app.waitForCardText(QStringLiteral("Connected"), 1000));
    }
};

QTEST_GUILESS_MAIN(TestE2eDisplays)
#include "tst_e2e_displays.moc"
