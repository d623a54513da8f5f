#include "scriptedbackend.h"

using namespace Corvane;

// The controller when attempts overlap or the tunnel fails under it: sign-out,
// a blocked account or a newer connect during an attempt, drops while arming,
// reported failures and the system's own reconnects.
class TestVpnAttempts : public QObject
{
    Q_OBJECT

    BackendProcess m_backend;
    QString m_user;
    QString m_password;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_backend.startDemo(), qPrintable(m_backend.standardError()));
        m_user = m_backend.demoUser();
        m_password = m_backend.demoPassword();
    }

    void reportedTunnelFailureDisconnectsDisarmsAndAlertsOnce()
    {
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.signIn(m_user, m_password));
        QVERIFY(rig.start());
        QVERIFY(!rig.connect(rig.server(QStringLiteral("1"))));
        const qsizetype disarmsBefore = rig.host.autoConnectRequests.count(false);

        rig.host.failure = QStringLiteral("handshake");
        QCoro::waitFor(rig.notifier->syncAndRecover());
        QCOMPARE(rig.status(), VpnConnectionStatus::disconnected);
        QCOMPARE(rig.host.autoConnectRequests.count(false), disarmsBefore + 1);
        QCOMPARE(rig.vpnState->autoConnectFailureKey(), QStringLiteral("vpnReconnectStopped"));
        const QStringList alert{rig.texts.brandName(), rig.texts.translate("vpnReconnectStopped")};
        QCOMPARE(rig.notifications->callsOf("showAlert").value(0).arguments, alert);

        // The host still reports it at the next resume: no second alert.
        QCoro::waitFor(rig.notifier->syncAndRecover());
        QCOMPARE(rig.notifications->count("showAlert"), 1);
        // A user's connect clears the failure.
        rig.host.failure.reset();
        QVERIFY(!rig.connect(rig.server(QStringLiteral("1"))));
        QVERIFY(!rig.vpnState->hasAutoConnectFailure());
    }

    void hangingReconnectIsReportedAndClearedWhenBack()
    {
        VpnServiceTiming serviceTiming = quickService();
        serviceTiming.staleHandshake = 1000ms;
        Rig rig(m_backend.baseUrl(), {}, serviceTiming);
        QVERIFY(rig.signIn(m_user, m_password));
        VpnNotifierTiming timing = quickNotices();
        timing.reconnectWatchdog = 400ms;
        timing.reconnectHintAfter = 200ms;
        QVERIFY(rig.start(timing));
        QVERIFY(!rig.connect(rig.server(QStringLiteral("1"))));
        QVERIFY(!rig.notifier->networkErrorHint());

        // The handshake goes stale: the service shows the tunnel as reconnecting.
        rig.host.handshakeAgeMs = 600000;
        QTRY_COMPARE(rig.status(), VpnConnectionStatus::connecting);
        const QString advice = rig.texts.translate("vpnCouldNotReconnect");
        QTRY_COMPARE(rig.vpnState->autoConnectFailureKey(), QStringLiteral("vpnCouldNotReconnect"));
        QCOMPARE(rig.notifications->callsOf("showAlert").value(0).arguments.value(1), advice);
        QCOMPARE(rig.notifier->networkErrorHint(), advice);

        // Back with a fresh handshake: the report goes away.
        rig.host.handshakeAgeMs = 0;
        QTRY_COMPARE(rig.status(), VpnConnectionStatus::connected);
        QVERIFY(!rig.vpnState->hasAutoConnectFailure());
        QVERIFY(!rig.notifier->networkErrorHint());
        QCOMPARE(rig.notifications->count("showAlert"), 1);
    }

    // After a drop the system's own reconnect is followed: back up, the
    // status follows it; failing, on-demand goes off with one alert.

    void droppedTunnelIsFollowedWhileTheSystemReconnects()
    {
        auto preferences = std::make_shared<MemoryPreferencesStore>();
        preferences->setBool(PreferenceKeys::vpnAutoConnect, true);
        Rig rig(m_backend.baseUrl(), preferences);
        QVERIFY(rig.signIn(m_user, m_password));
        VpnNotifierTiming timing = quickNotices();
        timing.systemReconnectCheck = 50ms;
        QVERIFY(rig.start(timing));
        QTRY_COMPARE(rig.status(), VpnConnectionStatus::connected);
        QTRY_VERIFY(rig.host.onDemand);

        rig.host.tunnelUp = false;
        QTRY_COMPARE(rig.status(), VpnConnectionStatus::disconnected);
        rig.host.tunnelUp = true;
        QTRY_COMPARE(rig.status(), VpnConnectionStatus::connected);
        QCOMPARE(rig.host.count("wg.connect"), 1);

        rig.host.tunnelUp = false;
        QTRY_COMPARE(rig.status(), VpnConnectionStatus::disconnected);
        QTest::qWait(200); // retries still on their way: nothing to report
        QCOMPARE(rig.notifications->count("showAlert"), 0);
        QVERIFY(rig.host.onDemand);
        rig.host.failure = QStringLiteral("reconnect_failed");
        QTRY_COMPARE(rig.vpnState->autoConnectFailureKey(), QStringLiteral("vpnReconnectStopped"));
        QVERIFY(!rig.host.onDemand);
        QCOMPARE(rig.notifications->count("showAlert"), 1);
        QCOMPARE(rig.status(), VpnConnectionStatus::disconnected);
    }

    void signOutStopsAnAttemptInFlight()
    {
        ScriptedBackend backend;
        Rig rig(backend.server.baseUrl());
        QVERIFY(startSignedIn(rig));
        const VpnServer target = rig.server(QStringLiteral("1"));

        backend.hold.insert(QStringLiteral("/user/profile"));
        auto connecting = rig.startConnect(target, false, true);
        QTRY_COMPARE(backend.server.heldCount(), 1);
        QCoro::waitFor(rig.api.logout());
        QCoro::waitFor(rig.notifier->clearForSignOut());
        backend.release(QStringLiteral("/user/profile"));

        const auto outcome = QCoro::waitFor(std::move(connecting));
        QVERIFY(!outcome.failure);
        QCOMPARE(outcome.value, ConnectOutcome::cancelled);
        QCOMPARE(rig.host.count("wg.connect"), 0);
        QCOMPARE(backend.server.count(QStringLiteral("/vpn/wg/connect")), 0);
        QVERIFY(!rig.preferences->contains(PreferenceKeys::vpnLastServer));
        QCOMPARE(rig.notifications->count("showConnecting"), 0);
        QCOMPARE(rig.status(), VpnConnectionStatus::disconnected);
        QCOMPARE(rig.notifier->state(), VpnNotifier::State::idle);
    }

    // A blocked account cancels an attempt that is past its own account check.

    void blockedAccountCancelsAnAttemptPastItsCheck()
    {
        ScriptedBackend backend;
        Rig rig(backend.server.baseUrl());
        QVERIFY(startSignedIn(rig));

        backend.hold.insert(QStringLiteral("/vpn/wg/connect"));
        auto connecting = rig.startConnect(rig.server(QStringLiteral("1")));
        QTRY_COMPARE(backend.server.heldCount(), 1);
        UserProfile expired;
        expired.status = AccountStatus::expired;
        QCoro::waitFor(rig.notifier->enforceAccountStatus(expired));
        backend.release(QStringLiteral("/vpn/wg/connect"));

        const auto outcome = QCoro::waitFor(std::move(connecting));
        QCOMPARE(outcome.value, ConnectOutcome::cancelled);
        QCOMPARE(rig.host.count("wg.connect"), 0);
        QCOMPARE(rig.status(), VpnConnectionStatus::disconnected);
        QCOMPARE(rig.notifier->state(), VpnNotifier::State::idle);
        // The session the backend opened for it is closed again.
        QTRY_COMPARE(backend.server.count(QStringLiteral("/vpn/wg/disconnect")), 1);
    }

    // Auto-connect and a server tap at once: the tap wins, the automatic one
    // says it was superseded and leaves no trace.

    void newerConnectSupersedesTheOneInFlight()
    {
        ScriptedBackend backend;
        Rig rig(backend.server.baseUrl());
        QVERIFY(startSignedIn(rig));
        const VpnServer automatic = rig.server(QStringLiteral("1"));
        const VpnServer tapped = rig.server(QStringLiteral("2"));

        const int dismissals = rig.notifications->count("dismiss");
        backend.hold.insert(QStringLiteral("/vpn/wg/connect"));
        auto first = rig.startConnect(automatic, false, true);
        QTRY_COMPARE(backend.server.heldCount(), 1);
        backend.hold.remove(QStringLiteral("/vpn/wg/connect"));
        auto second = rig.startConnect(tapped);
        backend.release(QStringLiteral("/vpn/wg/connect"));

        const auto winner = QCoro::waitFor(std::move(second));
        const auto loser = QCoro::waitFor(std::move(first));
        QVERIFY(!loser.failure);
        QCOMPARE(loser.value, ConnectOutcome::superseded);
        QCOMPARE(winner.value, ConnectOutcome::connected);
        QCOMPARE(rig.status(), VpnConnectionStatus::connected);
        QCOMPARE(rig.service->currentServer()->id, tapped.id);
        QCOMPARE(rig.host.count("wg.connect"), 1);
        QCOMPARE(rig.notifier->lastServer()->id, tapped.id);
        QCOMPARE(rig.notifications->count("dismiss"), dismissals);
        QCOMPARE(rig.notifier->state(), VpnNotifier::State::idle);
    }

    // The tunnel drops while on-demand is being armed: no "connected" notice
    // may follow the drop.

    void dropWhileArmingLeavesNoConnectedNotice()
    {
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.signIn(m_user, m_password));
        QVERIFY(rig.start());
        rig.preferences->setBool(PreferenceKeys::vpnAutoConnect, true);
        rig.host.holdCalls.insert(QStringLiteral("vpn.setAutoConnect"));

        QVERIFY(!rig.connect(rig.server(QStringLiteral("1"))));
        QTRY_VERIFY(!rig.host.held.isEmpty());
        QCOMPARE(rig.notifications->count("showConnected"), 0);
        rig.host.tunnelUp = false;
        QTRY_COMPARE(rig.status(), VpnConnectionStatus::disconnected);
        const int noticesAtDrop = rig.notifications->count("showConnected");
        rig.host.holdCalls.clear();
        rig.host.releaseHeld();
        QCoro::waitFor(rig.notifier->readOptions()); // waits for the tunnel-up work

        QCOMPARE(rig.notifications->count("showConnected"), noticesAtDrop);
        QCOMPARE(rig.notifications->count("showVpnDisconnected"), 1);
    }

    // Switching auto-connect on looks for a target first; a connect that
    // started meanwhile is not followed by a second, automatic one.

    void autoConnectSwitchDoesNotStackOnAConnect()
    {
        ScriptedBackend backend;
        Rig rig(backend.server.baseUrl());
        QVERIFY(startSignedIn(rig));
        const VpnServer tapped = rig.server(QStringLiteral("2"));

        backend.hold.insert(QStringLiteral("/vpn/geoip"));
        auto switching = rig.notifier->setAutoConnect(true);
        QTRY_COMPARE(backend.server.heldCount(), 1);
        QVERIFY(!rig.connect(tapped));
        backend.release(QStringLiteral("/vpn/geoip"));

        QVERIFY(QCoro::waitFor(std::move(switching)) != AutoConnectOutcome::connecting);
        QCOMPARE(rig.host.count("wg.connect"), 1);
        QCOMPARE(rig.service->currentServer()->id, tapped.id);
        QCOMPARE(rig.notifier->lastServer()->id, tapped.id);
    }
};

QTEST_MAIN(TestVpnAttempts)
#include "tst_vpnattempts.moc"
