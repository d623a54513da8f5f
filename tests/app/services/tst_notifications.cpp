#include "testnotificationserver.h"
#include "logcapture.h"
#include "memorystores.h"
#include "core/platform/preferencekeys.h"
#include "providers/settingfollowers.h"
#include "providers/settingsnotifier.h"

#include "dbusnotificationserver.h"
#include "services/mobilenotificationdelegate.h"
#include "services/vpnnotificationservice.h"

#include <QCoroTask>
#include <QFile>
#include <QTest>

#include <memory>

using namespace Corvane;

namespace {

const QString kBrand = QStringLiteral("Acme VPN");

// The notification stack as the application builds it, over the real D-Bus
// plug-in.
struct Stack
{
    Stack()
        : delegate(&plugin, [] { return kBrand; })
    {
        service.setDelegate(&delegate);
        QCoro::waitFor(service.setEnabled(true));
    }

    DBusNotificationServer plugin;
    MobileNotificationDelegate delegate;
    VpnNotificationService service;
};

} // namespace

// Runs on a private session bus (dbus-run-session) with a notification
// service of its own.
class TestNotifications : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run this test under dbus-run-session");
    }

    void withoutAServiceNothingPostsUntilOneAppears()
    {
        Stack stack;
        TestNotificationServer server;
        {
            LogCapture log(QStringLiteral("[Notifications] "));
            QCoro::waitFor(stack.service.init());
            QVERIFY(!stack.delegate.isInitialized());
            // Every show retries the initialisation; the failure is said once.
            QCoro::waitFor(stack.delegate.showDisconnected());
            QCoro::waitFor(stack.delegate.showAlert(QStringLiteral("Title"), QStringLiteral("Body")));
            QVERIFY(!stack.delegate.isInitialized());
            QCOMPARE(log.lines.size(), 1);
            QVERIFY2(log.lines.first().startsWith(QStringLiteral("[Notifications] init failed: ")),
                     qPrintable(log.lines.first()));
        }

        QVERIFY(server.registerOnBus());
        QCoro::waitFor(stack.delegate.showDisconnected());
        QVERIFY(stack.delegate.isInitialized());
        QCOMPARE(server.notifyCalls(), 1);
        const TestNotificationServer::Shown shown = server.shown().value(server.idOf(QStringLiteral("Disconnected")));
        QCOMPARE(shown.summary, kBrand);
        QCOMPARE(shown.appName, kBrand);
        QCOMPARE(shown.hints.value(QStringLiteral("suppress-sound")).toBool(), true);
    }

    // What the server announces decides how the body is sent and whether
    // actions go with it; every notification names the installed
    // application, so the server can tie it to its icon and settings.
    void followsWhatTheServerCanDo_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");
        const QString plain = QStringLiteral("Connected to R&D <Tokyo> 1 > 0");
        QTest::newRow("plain text, no actions") << QStringList{QStringLiteral("body")} << plain << QStringList();
        QTest::newRow("markup and actions")
            << QStringList{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")}
            << QStringLiteral("Connected to R&amp;D &lt;Tokyo&gt; 1 &gt; 0")
            << QStringList{QStringLiteral("default"), QStringLiteral("Open")};
    }

    void followsWhatTheServerCanDo()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QFETCH(QStringList, actions);
        TestNotificationServer server;
        server.capabilities = capabilities;
        QVERIFY(server.registerOnBus());
        Stack stack;
        QCoro::waitFor(stack.delegate.showConnected(QStringLiteral("R&D <Tokyo> 1 > 0")));
        QCOMPARE(server.shown().size(), 1);
        const TestNotificationServer::Shown shown = server.shown().constBegin().value();
        QCOMPARE(shown.body, body);
        QCOMPARE(shown.actions, actions);
        QCOMPARE(shown.appIcon, DBusNotificationServer::appIcon);
        QCOMPARE(shown.hints.value(QStringLiteral("desktop-entry")).toString(), DBusNotificationServer::desktopEntry);
        // The delegate still knows the text as it is, for its own checks.
        QCOMPARE(stack.delegate.activeBody(MobileNotificationDelegate::connectedId),
                 QStringLiteral("Connected to R&D <Tokyo> 1 > 0"));
    }

    // The names sent are those the package installs.
    void desktopEntryAndIconAreTheInstalledOnes()
    {
        QFile entry(qEnvironmentVariable("CORVANE_SOURCE_DIR") + QStringLiteral("/packaging/")
                    + DBusNotificationServer::desktopEntry + QStringLiteral(".desktop"));
        QVERIFY2(entry.open(QIODevice::ReadOnly), qPrintable(entry.fileName()));
        QVERIFY(QString::fromUtf8(entry.readAll())
                    .split(QLatin1Char('\n'))
                    .contains(QStringLiteral("Icon=") + DBusNotificationServer::appIcon));
    }

    void connectedIsPostedOncePerServer()
    {
        TestNotificationServer server;
        QVERIFY(server.registerOnBus());
        Stack stack;
        QCoro::waitFor(stack.delegate.showDisconnected());
        QCOMPARE(server.shown().size(), 1);

        QCoro::waitFor(stack.delegate.showConnected(QStringLiteral("Frankfurt 01")));
        QCoro::waitFor(stack.delegate.showConnected(QStringLiteral("Frankfurt 01")));
        // The disconnected notification made way; one connected one is up.
        QCOMPARE(server.notifyCalls(), 2);
        QCOMPARE(server.shown().size(), 1);
        const uint connectedId = server.idOf(QStringLiteral("Connected to Frankfurt 01"));
        QVERIFY(connectedId != 0);
        QCOMPARE(server.shown().value(connectedId).summary, kBrand);

        // Another server replaces the text of the same notification.
        QCoro::waitFor(stack.delegate.showConnected(QStringLiteral("Berlin 02")));
        QCOMPARE(server.notifyCalls(), 3);
        QCOMPARE(server.shown().size(), 1);
        QCOMPARE(server.shown().value(connectedId).body, QStringLiteral("Connected to Berlin 02"));

        // The sink the VPN controller calls (every 5 s while connected) posts
        // nothing new for the server already shown.
        stack.service.showConnected(QStringLiteral("Berlin 02"), QStringLiteral("10.66.0.2"));
        QTest::qWait(100);
        QCOMPARE(server.notifyCalls(), 3);

        stack.service.dismiss();
        QTRY_VERIFY(server.shown().isEmpty());
        // After a dismiss the same server is posted again.
        stack.service.showConnected(QStringLiteral("Berlin 02"), QStringLiteral("10.66.0.2"));
        QTRY_COMPARE(server.notifyCalls(), 4);
    }

    // The way the application switches notifications: the settings' switch,
    // followed by the service (the stored value first, then every change).
    void theSettingsSwitchRemovesTheNotificationOnScreen()
    {
        TestNotificationServer server;
        QVERIFY(server.registerOnBus());
        MemoryPreferencesStore store;
        store.setBool(PreferenceKeys::notifications, false);
        SettingsNotifier settings(&store);
        Stack stack;
        followNotificationsSetting(&stack.service, &settings);
        QTRY_VERIFY(!stack.service.isEnabled()); // the stored choice, off
        stack.service.showConnected(QStringLiteral("Oslo 01"), {});
        QTest::qWait(100);
        QCOMPARE(server.notifyCalls(), 0);

        settings.toggleNotifications();
        QVERIFY(stack.service.isEnabled());
        stack.service.showConnected(QStringLiteral("Oslo 01"), {});
        QTRY_VERIFY(server.idOf(QStringLiteral("Connected to Oslo 01")) != 0);

        // Off: the connected notification leaves the screen, nothing new posts.
        settings.toggleNotifications();
        QTRY_VERIFY(server.shown().isEmpty());
        stack.service.showDisconnected();
        QTest::qWait(100);
        QCOMPARE(server.notifyCalls(), 1);
        QCOMPARE(store.getBool(PreferenceKeys::notifications), std::optional<bool>(false));
    }

    void onlyTheNewestOfQuickCallsStays()
    {
        TestNotificationServer server;
        QVERIFY(server.registerOnBus());
        Stack stack;
        QCoro::waitFor(stack.service.init());
        stack.service.showConnected(QStringLiteral("One"), {});
        stack.service.showConnected(QStringLiteral("Two"), {});
        stack.service.showConnected(QStringLiteral("Three"), {});
        QTRY_VERIFY(server.idOf(QStringLiteral("Connected to Three")) != 0);
        QTest::qWait(100);
        QCOMPARE(server.shown().size(), 1);

        // A dismiss while a post is on its way leaves nothing behind.
        stack.service.showConnected(QStringLiteral("Four"), {});
        stack.service.dismiss();
        QTest::qWait(200);
        QVERIFY2(server.shown().isEmpty(), qPrintable(server.shown().value(server.shown().keys().value(0)).body));
    }

    void dropAndAlertTexts()
    {
        TestNotificationServer server;
        QVERIFY(server.registerOnBus());
        Stack stack;
        stack.service.showVpnDisconnected();
        QTRY_COMPARE(server.notifyCalls(), 1);
        const TestNotificationServer::Shown drop =
            server.shown().value(server.idOf(QStringLiteral("Your connection is no longer secure. Tap to reconnect.")));
        QCOMPARE(drop.summary, QStringLiteral("VPN disconnected unexpectedly"));

        // An alert without a body posts nothing.
        QCoro::waitFor(stack.delegate.showAlert(QStringLiteral("Account suspended"), QString()));
        QCOMPARE(server.notifyCalls(), 1);
        QCoro::waitFor(
            stack.delegate.showAlert(QStringLiteral("Account suspended"), QStringLiteral("Contact support")));
        QCOMPARE(server.notifyCalls(), 2);
        QCOMPARE(server.shown().value(server.idOf(QStringLiteral("Contact support"))).summary,
                 QStringLiteral("Account suspended"));
        // A second alert replaces the first.
        QCoro::waitFor(stack.delegate.showAlert(QStringLiteral("Account expired"), QStringLiteral("Renew it")));
        QCOMPARE(server.shown().size(), 2);
        QCOMPARE(server.idOf(QStringLiteral("Contact support")), 0u);
    }

    void switchedOffNothingPostsButDismissStillCloses()
    {
        TestNotificationServer server;
        QVERIFY(server.registerOnBus());
        Stack stack;
        stack.service.showConnected(QStringLiteral("Frankfurt 01"), {});
        QTRY_COMPARE(server.shown().size(), 1);

        // Switching off takes the connected notification down.
        QCoro::waitFor(stack.service.setEnabled(false));
        QVERIFY(server.shown().isEmpty());

        stack.service.showDisconnected();
        stack.service.showVpnDisconnected();
        stack.service.showAlert(QStringLiteral("Title"), QStringLiteral("Body"));
        stack.service.showConnected(QStringLiteral("Berlin 02"), {});
        QTest::qWait(200);
        QCOMPARE(server.notifyCalls(), 1);

        // Whatever put a connected notification up, dismiss takes it down
        // while notifications are off.
        QCoro::waitFor(stack.delegate.showConnected(QStringLiteral("Berlin 02")));
        QCOMPARE(server.shown().size(), 1);
        stack.service.dismiss();
        QTRY_VERIFY(server.shown().isEmpty());
    }

    void answersRunOnlyForOwnNotifications()
    {
        TestNotificationServer server;
        QVERIFY(server.registerOnBus());
        Stack stack;
        QStringList answers;
        for (auto [signal, name] : {std::pair{&VpnNotificationSink::disconnectRequested, "disconnect"},
                                    std::pair{&VpnNotificationSink::reconnectRequested, "reconnect"},
                                    std::pair{&VpnNotificationSink::openRequested, "open"}}) {
            connect(&stack.service, signal, this,
                    [&answers, name = name] { answers.append(QString::fromLatin1(name)); });
        }
        QCoro::waitFor(stack.delegate.showVpnDisconnected());
        const uint drop = server.idOf(QStringLiteral("Your connection is no longer secure. Tap to reconnect."));
        QCOMPARE(server.shown().value(drop).actions,
                 (QStringList{QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("reconnect"),
                              QStringLiteral("Reconnect")}));

        // Another application's notification with the same action keys.
        for (const QString &key :
             {QStringLiteral("reconnect"), QStringLiteral("default"), QStringLiteral("disconnect")})
            server.invokeAction(drop + 100, key);
        server.invokeAction(drop, QStringLiteral("reconnect"));
        server.invokeAction(drop, QStringLiteral("default"));
        server.invokeAction(drop, QStringLiteral("disconnect"));
        server.invokeAction(drop, QStringLiteral("settings"));
        QTRY_COMPARE(answers.size(), 3);
        QTest::qWait(100);
        QCOMPARE(answers,
                 (QStringList{QStringLiteral("reconnect"), QStringLiteral("open"), QStringLiteral("disconnect")}));
    }

    void closedByTheUserIsForgotten()
    {
        TestNotificationServer server;
        QVERIFY(server.registerOnBus());
        Stack stack;
        QCoro::waitFor(stack.delegate.showDisconnected());
        const uint first = server.idOf(QStringLiteral("Disconnected"));
        server.closeByUser(first);
        QTRY_VERIFY(!stack.delegate.activeBody(MobileNotificationDelegate::disconnectedId));
        QCoro::waitFor(stack.delegate.showDisconnected());
        QCOMPARE(server.shown().size(), 1);
        QVERIFY(server.idOf(QStringLiteral("Disconnected")) != 0);
    }

    void serviceGoingAwayIsNotFatal()
    {
        auto server = std::make_unique<TestNotificationServer>();
        QVERIFY(server->registerOnBus());
        Stack stack;
        QCoro::waitFor(stack.delegate.showDisconnected());
        QCOMPARE(server->notifyCalls(), 1);
        server.reset();
        // Posting fails and is logged; nothing throws out of the sink.
        LogCapture log(QStringLiteral("[Notifications] "));
        stack.service.showVpnDisconnected();
        QTRY_COMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines.first().startsWith(QStringLiteral("[Notifications] posting failed:")),
                 qPrintable(log.lines.first()));
    }
};

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
