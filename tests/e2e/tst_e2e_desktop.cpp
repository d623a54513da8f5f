// The real program on a desktop session bus (run inside dbus-run-session):
// a panel that starts after the program, as it does when both start with the
// session (the tray icon appears once the panel does, and until then closing
// the window does not end a connection), and a notification server whose
// "Reconnect" brings a dropped connection back.

#include "appsession.h"
#include "statusnotifierwatcherstandin.h"
#include "testnotificationserver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QTest>

#include <memory>

namespace {

constexpr int connectTimeoutMs = 30000;
constexpr int panelTimeoutMs = 10000;

} // namespace

class TestE2eDesktop : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppSession> m_session;

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "run inside dbus-run-session");
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && m_session)
            qInfo().noquote() << "app log:\n" << m_session->appLog();
        m_session.reset();
    }

    void panelStartingLateGetsTheIconAndCloseKeepsTheConnection()
    {
        StatusNotifierWatcherStandIn panel;
        QVERIFY(panel.isConnected());
        m_session = std::make_unique<AppSession>(QStringLiteral("desktop"));
        AppSession &app = *m_session;
        app.useTestSessionBus();
        QVERIFY(app.start());
        QVERIFY(app.signIn(app.backend().demoUser(), app.backend().demoPassword()));
        QVERIFY(app.waitForPage(QStringLiteral("/vpn")));
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForText(app.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs));

        // No panel yet: the close button puts the window away without
        // ending the program or the connection.
        const std::optional<WindowState> closed = app.window(true);
        QVERIFY(closed);
        QVERIFY(closed->minimized);
        QVERIFY(app.neverSeen(
            app.cardStatusId(), [](const ItemState &card) { return card.text != QStringLiteral("Connected"); }, 1500));
        QVERIFY(app.isAppRunning());

        // The panel starts: the icon registers with it.
        QVERIFY(panel.appear());
        QTRY_VERIFY_WITH_TIMEOUT(!panel.items().isEmpty(), panelTimeoutMs);
        const QString item = panel.items().constFirst();
        QVERIFY2(item.startsWith(QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(app.appProcessId())),
                 qPrintable(item));

        // From now on the close button hides the window (once the program
        // has heard the panel runs), and a click on the icon brings it back.
        const QDeadlineTimer deadline(panelTimeoutMs);
        std::optional<WindowState> hidden;
        do {
            hidden = app.window(true);
        } while (hidden && hidden->visible && !deadline.hasExpired() && (AppSession::pause(100), true));
        QVERIFY(hidden && !hidden->visible);
        QDBusMessage activate =
            QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                           QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        activate << 0 << 0;
        QCOMPARE(QDBusConnection::sessionBus().call(activate).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(app.window() && app.window()->visible && !app.window()->minimized, panelTimeoutMs);

        // A panel that restarts gets the icon again.
        QVERIFY(panel.disappear());
        QVERIFY(panel.appear());
        QTRY_COMPARE_WITH_TIMEOUT(panel.items().count(item), 2, panelTimeoutMs);
        QCOMPARE(app.find(app.cardStatusId()).text, QStringLiteral("Connected"));
    }

    void reconnectOnTheDropNotificationConnectsAgain()
    {
        TestNotificationServer server;
        QVERIFY(server.registerOnBus());
        m_session = std::make_unique<AppSession>(QStringLiteral("desktop-drop"));
        AppSession &app = *m_session;
        app.useTestSessionBus();
        QVERIFY(app.setSimulatedTunnel(QStringLiteral("drop,dropAfterMs=1500,handshakeMs=300")));
        QVERIFY(app.start());
        QVERIFY(app.signIn(app.backend().demoUser(), app.backend().demoPassword()));
        QVERIFY(app.waitForPage(QStringLiteral("/vpn")));
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForText(app.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs));

        // The tunnel drops by itself; the next one stays up.
        QVERIFY(app.setSimulatedTunnel(QString()));
        const QString dropBody = QStringLiteral("Your connection is no longer secure. Tap to reconnect.");
        QTRY_VERIFY_WITH_TIMEOUT(server.idOf(dropBody) != 0, connectTimeoutMs);
        const uint drop = server.idOf(dropBody);
        const TestNotificationServer::Shown shown = server.shown().value(drop);
        QCOMPARE(shown.actions,
                 (QStringList{QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("reconnect"),
                              QStringLiteral("Reconnect")}));
        QCOMPARE(shown.appIcon, QStringLiteral("corvane"));
        QCOMPARE(shown.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("corvane"));
        QVERIFY(app.waitForIdleCard(connectTimeoutMs));

        server.invokeAction(drop, QStringLiteral("reconnect"));
        QVERIFY(app.waitForText(app.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs));
    }
};

QTEST_GUILESS_MAIN(TestE2eDesktop)
#include "tst_e2e_desktop.moc"
