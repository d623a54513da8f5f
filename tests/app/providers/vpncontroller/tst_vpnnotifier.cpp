#include "scriptedbackend.h"
#include "core/platform/clientplatform.h"

using namespace Corvane;

// The VPN controller driven end to end: the real controller, VPN service and
// host adapters against a scripted host and the reference backend.
class TestVpnNotifier : public QObject
{
    Q_OBJECT

    BackendProcess m_backend;
    QString m_user;
    QString m_password;
    QString m_requestLog;

    // POST requests of one path the backend served since the last forgetRequests().
    int requests(const QString &path)
    {
        m_requestLog += m_backend.standardError();
        return int(m_requestLog.count(QStringLiteral("POST /api") + path + QLatin1Char(' ')));
    }
    void forgetRequests()
    {
        requests(QString());
        m_requestLog.clear();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_backend.startDemo(), qPrintable(m_backend.standardError()));
        m_user = m_backend.demoUser();
        m_password = m_backend.demoPassword();
    }

    void init() { forgetRequests(); }

    void connectBringsTheTunnelUpAndKeepsTheNoticeUp()
    {
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.signIn(m_user, m_password));
        QVERIFY(rig.start());
        const VpnServer frankfurt = rig.server(QStringLiteral("9"));

        QVERIFY(!rig.connect(frankfurt));
        QCOMPARE(rig.status(), VpnConnectionStatus::connected);
        QCOMPARE(rig.notifier->state(), VpnNotifier::State::idle);
        QCOMPARE(rig.host.count("wg.connect"), 1);
        QCOMPARE(requests("/vpn/wg/connect"), 1);
        QCOMPARE(rig.notifier->lastServer()->id, frankfurt.id);
        QCOMPARE(rig.notifier->chosenServer()->id, frankfurt.id);
        QCOMPARE(rig.preferences->getBool(PreferenceKeys::vpnHasConnected), true);
        QCOMPARE(rig.preferences->getBool(PreferenceKeys::vpnWgProven), true);

        // The shared values follow the service.
        QCOMPARE(rig.vpnState->vpnStatus(), VpnConnectionStatus::connected);
        QCOMPARE(rig.vpnState->connectedServer()->id, frankfurt.id);
        QCOMPARE(rig.vpnState->vpnIp(), frankfurt.ip);
        QCOMPARE(rig.vpnState->vpnProtocol(), VpnProtocol::wireGuard);
        // ...as one record, start time and traffic included.
        QTRY_VERIFY(rig.vpnState->snapshot().connectedSince.has_value());
        const VpnSnapshot &vpn = rig.vpnState->snapshot();
        QCOMPARE(vpn.status, VpnConnectionStatus::connected);
        QCOMPARE(vpn.connectedSince, rig.service->connectedSince());
        QCOMPARE(vpn.traffic, rig.service->traffic());
        QCOMPARE(vpn.connectedFor(*vpn.connectedSince), std::chrono::seconds(0));

        QTRY_COMPARE(rig.hapticSink.count(HapticSink::Feedback::heavyImpact), 1);
        QCOMPARE(rig.notifications->callsOf("showConnecting").value(0).arguments, QStringList{frankfurt.name});
        // Posted again and again while connected, so a dismissed one comes back.
        QTRY_VERIFY(rig.notifications->count("showConnected") >= 3);
        QCOMPARE(rig.notifications->callsOf("showConnected").constLast().arguments.value(0), frankfurt.name);

        // The user's "disconnect" answer to a notification disconnects.
        QVERIFY(rig.notifications->answerDisconnect());
        QTRY_COMPARE(rig.status(), VpnConnectionStatus::disconnected);
        QTRY_COMPARE(rig.notifications->count("showDisconnected"), 1);
        QCOMPARE(rig.notifications->count("showVpnDisconnected"), 0);
        QTRY_COMPARE(requests("/vpn/wg/disconnect"), 1);
        // The user's disconnect pauses auto-connect.
        QCOMPARE(rig.preferences->getBool(PreferenceKeys::vpnAutoConnectPaused), true);

        // "Reconnect" on a notification connects again, to the same server.
        QVERIFY(rig.notifications->answerReconnect());
        QTRY_COMPARE(rig.status(), VpnConnectionStatus::connected);
        QCOMPARE(rig.host.count("wg.connect"), 2);
        QCOMPARE(rig.vpnState->connectedServer()->id, frankfurt.id);
        QVERIFY(rig.notifications->answerDisconnect());
        QTRY_COMPARE(rig.status(), VpnConnectionStatus::disconnected);

        // A controller that is gone no longer hears the answers.
        rig.notifier.reset();
        QVERIFY(!rig.notifications->answerDisconnect());
        QVERIFY(!rig.notifications->answerReconnect());
    }

    void secondConnectWhileConnectingLeavesTheFirstAlone()
    {
        VpnServiceTiming serviceTiming = quickService();
        serviceTiming.handshakeWait = 10000ms;
        Rig rig(m_backend.baseUrl(), {}, serviceTiming);
        QVERIFY(rig.signIn(m_user, m_password));
        QVERIFY(rig.start());
        rig.host.handshakeAfterMs = -1; // held until the second connect is done
        const VpnServer first = rig.server(QStringLiteral("1"));
        const VpnServer second = rig.server(QStringLiteral("2"));

        const int dismissals = rig.notifications->count("dismiss");
        auto firstConnect = capturedVoid(rig.notifier->connect(first));
        QTRY_COMPARE(rig.host.count("wg.connect"), 1);
        QCOMPARE(rig.status(), VpnConnectionStatus::connecting);

        // The second one does not start: it says so and touches nothing.
        const auto late = QCoro::waitFor(rig.startConnect(second));
        QCOMPARE(late.value, ConnectOutcome::superseded);
        QCOMPARE(rig.status(), VpnConnectionStatus::connecting);
        QCOMPARE(rig.service->currentServer()->id, first.id);
        QCOMPARE(rig.notifier->lastServer()->id, first.id);
        QCOMPARE(rig.notifications->count("dismiss"), dismissals);
        QCOMPARE(requests("/vpn/wg/connect"), 1);

        rig.host.handshakeAfterMs = 0;
        QVERIFY(!QCoro::waitFor(std::move(firstConnect)));
        QCOMPARE(rig.status(), VpnConnectionStatus::connected);
        QCOMPARE(rig.service->currentServer()->id, first.id);
        QCOMPARE(rig.host.count("wg.connect"), 1);
        QCOMPARE(rig.hapticSink.count(HapticSink::Feedback::vibrate), 0);
    }

    void disconnectDuringTheHandshakeWaitCancelsTheConnect()
    {
        VpnServiceTiming serviceTiming = quickService();
        serviceTiming.handshakeWait = 10000ms;
        Rig rig(m_backend.baseUrl(), {}, serviceTiming);
        QVERIFY(rig.signIn(m_user, m_password));
        QVERIFY(rig.start());
        rig.host.handshakeAfterMs = -1; // the handshake never comes
        const VpnServer server = rig.server(QStringLiteral("1"));

        auto connecting = capturedVoid(rig.notifier->connect(server));
        QTRY_COMPARE(rig.host.count("wg.connect"), 1);
        QCoro::waitFor(rig.notifier->disconnect());

        // The connect returns without an error: it was cancelled.
        QVERIFY(!QCoro::waitFor(std::move(connecting)));
        QCOMPARE(rig.status(), VpnConnectionStatus::disconnected);
        QCOMPARE(rig.notifier->state(), VpnNotifier::State::idle);
        QTRY_COMPARE(requests("/vpn/wg/disconnect"), 1);
        QTest::qWait(300);
        QCOMPARE(requests("/vpn/wg/disconnect"), 1);
        QCOMPARE(requests("/vpn/disconnect"), 0);
        QCOMPARE(rig.hapticSink.count(HapticSink::Feedback::vibrate), 0);
        // Asked for: the "disconnected" notice, not the warning.
        QCOMPARE(rig.notifications->count("showVpnDisconnected"), 0);
        QCOMPARE(rig.notifications->count("showDisconnected"), 1);
    }

    void refusedPermissionEndsQuietly()
    {
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.signIn(m_user, m_password));
        QVERIFY(rig.start());
        rig.host.connectError = QStringLiteral("vpn_permission_denied");

        const auto refused = QCoro::waitFor(rig.startConnect(rig.server(QStringLiteral("1"))));
        QCOMPARE(refused.value, ConnectOutcome::cancelled);
        QCOMPARE(rig.status(), VpnConnectionStatus::disconnected);
        QCOMPARE(rig.notifier->state(), VpnNotifier::State::idle);
        QVERIFY(!rig.vpnState->hasAutoConnectFailure());
        // Nothing dropped: no warning, no failure buzz.
        QCOMPARE(rig.notifications->count("showVpnDisconnected"), 0);
        QCOMPARE(rig.notifications->count("showDisconnected"), 0);
        QCOMPARE(rig.hapticSink.count(HapticSink::Feedback::vibrate), 0);
        QCOMPARE(rig.preferences->getBool(PreferenceKeys::vpnHasConnected), std::nullopt);
    }

    // The host's own files failing is no refusal: the connect fails with a
    // message naming the folder, and falls back to nothing.

    void storageFailureNamesTheFolder_data()
    {
        QTest::addColumn<bool>("deviceKey");
        QTest::newRow("tunnel settings not saved") << false;
        QTest::newRow("device key not kept") << true;
    }

    void storageFailureNamesTheFolder()
    {
        QFETCH(bool, deviceKey);
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.signIn(m_user, m_password));
        QVERIFY(rig.start());
        (deviceKey ? rig.host.keyError : rig.host.connectError) = QStringLiteral("vpn_storage");
        rig.host.connectErrorDetails =
            QVariantMap{{QStringLiteral("folder"), QStringLiteral("/home/someone/.corvane")}};

        const auto failed = QCoro::waitFor(rig.startConnect(rig.server(QStringLiteral("1"))));
        QVERIFY(failed.failure);
        QVERIFY2(failed.failure->message.contains(QLatin1String("/home/someone/.corvane")),
                 qPrintable(failed.failure->message));
        QCOMPARE(rig.status(), VpnConnectionStatus::disconnected);
        QCOMPARE(rig.notifier->state(), VpnNotifier::State::failed);
        QCOMPARE(rig.host.count("wg.connect"), deviceKey ? 0 : 1);
    }

    void disconnectWithNothingUpIsQuiet()
    {
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.signIn(m_user, m_password));
        QVERIFY(rig.start());

        QCoro::waitFor(rig.notifier->disconnect(false));
        QCoro::waitFor(rig.notifier->clearForSignOut());
        QCOMPARE(rig.notifications->count("showDisconnected"), 0);
        QCOMPARE(rig.notifications->count("showVpnDisconnected"), 0);
        QCOMPARE(rig.hapticSink.count(HapticSink::Feedback::lightImpact), 0);
    }

    void hostRefusalsReachTheUserAsTexts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        QTest::newRow("approval") << "vpn_extension_approval"
                                  << "macAllowExtension";
        QTest::newRow("location") << "vpn_app_location"
                                  << "macMoveToApplications";
    }

    void hostRefusalsReachTheUserAsTexts()
    {
        QFETCH(QString, code);
        QFETCH(QString, key);
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.signIn(m_user, m_password));
        QVERIFY(rig.start());
        rig.host.connectError = code;

        const auto failure = rig.connect(rig.server(QStringLiteral("1")));
        QVERIFY(failure);
        QVERIFY(failure->isApiException);
        QCOMPARE(failure->message, rig.texts.translate(key));
        QCOMPARE(rig.status(), VpnConnectionStatus::disconnected);
        QCOMPARE(rig.notifier->state(), VpnNotifier::State::failed);
        QCOMPARE(rig.hapticSink.count(HapticSink::Feedback::vibrate), 1);
    }

    void serverWithoutWireGuardIsNotAttempted()
    {
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.signIn(m_user, m_password));
        QVERIFY(rig.start());
        const VpnServer warsaw = rig.server(QStringLiteral("17"));
        QVERIFY(!warsaw.supportsWireGuard);

        const auto failure = rig.connect(warsaw);
        QVERIFY(failure);
        QCOMPARE(failure->message, VpnNotifier::connectFailedMessage);
        QCOMPARE(rig.host.count("wg.connect"), 0);
        QCOMPARE(requests("/vpn/wg/connect"), 0);
        QCOMPARE(rig.status(), VpnConnectionStatus::disconnected);
    }

    void accountNotActiveNeverAsksForAWireGuardSession_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("key");
        QTest::newRow("expired") << "expired"
                                 << "heron-8812-moss"
                                 << "accountExpiredMessage";
        QTest::newRow("suspended") << "suspended"
                                   << "kestrel-5309-ash"
                                   << "accountSuspendedMessage";
    }

    void accountNotActiveNeverAsksForAWireGuardSession()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, key);
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.signIn(user, password));
        QVERIFY(rig.start());

        const auto failure = rig.connect(rig.server(QStringLiteral("1")));
        QVERIFY(failure);
        QVERIFY(!failure->isApiException);
        QCOMPARE(failure->message, VpnNotAllowedException(key).toString());
        QCOMPARE(rig.notifier->state(), VpnNotifier::State::failed);
        QCOMPARE(requests("/vpn/wg/connect"), 0);
        QCOMPARE(rig.host.count("wg.publicKey"), 0);
        QCOMPARE(rig.host.count("wg.connect"), 0);
        QCOMPARE(rig.notifications->count("showConnecting"), 0);
    }

    void blockedAccountStopsTheTunnelAndAlertsOnce()
    {
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.signIn(m_user, m_password));
        QVERIFY(rig.start());
        QVERIFY(!rig.connect(rig.server(QStringLiteral("1"))));

        UserProfile suspended;
        suspended.status = AccountStatus::suspended;
        QCoro::waitFor(rig.notifier->enforceAccountStatus(suspended));
        QCOMPARE(rig.status(), VpnConnectionStatus::disconnected);
        QCOMPARE(rig.host.count("vpn.blockReconnects"), 1);
        QCoro::waitFor(rig.notifier->enforceAccountStatus(suspended));
        QCOMPARE(rig.host.count("vpn.blockReconnects"), 2);
        const auto alerts = rig.notifications->callsOf("showAlert");
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts[0].arguments,
                 (QStringList{rig.texts.translate("accountSuspendedTitle"),
                              rig.texts.translate("accountSuspendedMessage")}));

        // Active again, then expired: a new alert with the expiry title.
        UserProfile active;
        active.status = AccountStatus::active;
        QCoro::waitFor(rig.notifier->enforceAccountStatus(active));
        UserProfile expired;
        expired.status = AccountStatus::expired;
        QCoro::waitFor(rig.notifier->enforceAccountStatus(expired));
        QCOMPARE(rig.notifications->count("showAlert"), 2);
        QCOMPARE(rig.notifications->callsOf("showAlert").constLast().arguments.value(0),
                 rig.texts.translate("accountExpiredTitle"));
    }

    void autoConnectAtFirstSyncConnectsOnceAndResumesDoNotStack()
    {
        auto preferences = std::make_shared<MemoryPreferencesStore>();
        preferences->setBool(PreferenceKeys::vpnAutoConnect, true);
        preferences->setBool(PreferenceKeys::vpnAutoConnectPaused, true); // left from the last run
        Rig rig(m_backend.baseUrl(), preferences);
        QVERIFY(rig.signIn(m_user, m_password));
        const VpnServer chosen = rig.server(QStringLiteral("5"));
        rig.storeLastServer(chosen);

        QVERIFY(rig.start());
        QTRY_COMPARE(rig.status(), VpnConnectionStatus::connected);
        QCOMPARE(rig.service->currentServer()->id, chosen.id);
        QCOMPARE(rig.host.count("wg.connect"), 1);
        QVERIFY(!preferences->contains(PreferenceKeys::vpnAutoConnectPaused));
        // Once up, on-demand is armed so the system brings it back.
        QTRY_VERIFY(rig.host.autoConnectRequests.contains(true));
        QVERIFY(rig.host.onDemand);

        // The tunnel drops on its own: a warning, and the recovery check finds nothing.
        rig.host.tunnelUp = false;
        QTRY_COMPARE(rig.status(), VpnConnectionStatus::disconnected);
        QTRY_COMPARE(rig.notifications->count("showVpnDisconnected"), 1);
        QCOMPARE(rig.notifications->count("showAlert"), 0);

        // A storm of resumes within the minute starts nothing new.
        auto a = capturedVoid(rig.notifier->syncAndRecover());
        auto b = capturedVoid(rig.notifier->syncAndRecover());
        QVERIFY(!QCoro::waitFor(std::move(a)));
        QVERIFY(!QCoro::waitFor(std::move(b)));
        QVERIFY(!QCoro::waitFor(capturedVoid(rig.notifier->syncAndRecover())));
        QTest::qWait(200);
        QCOMPARE(rig.host.count("wg.connect"), 1);
        QCOMPARE(rig.status(), VpnConnectionStatus::disconnected);
    }

    void pausedAutoConnectWaitsForTheNextStart()
    {
        auto preferences = std::make_shared<MemoryPreferencesStore>();
        preferences->setBool(PreferenceKeys::vpnAutoConnect, true);
        {
            Rig rig(m_backend.baseUrl(), preferences);
            QVERIFY(rig.signIn(m_user, m_password));
            QVERIFY(rig.start());
            QTRY_COMPARE(rig.status(), VpnConnectionStatus::connected);
            // Nothing was chosen: the nearest server, remembered as picked automatically.
            QCOMPARE(preferences->getBool(PreferenceKeys::vpnLastServerAuto), true);
            QVERIFY(!rig.notifier->chosenServer());

            QCoro::waitFor(rig.notifier->disconnect());
            QCOMPARE(preferences->getBool(PreferenceKeys::vpnAutoConnectPaused), true);
            QVERIFY(!QCoro::waitFor(capturedVoid(rig.notifier->syncAndRecover())));
            QCOMPARE(rig.host.count("wg.connect"), 1);
            QCOMPARE(rig.status(), VpnConnectionStatus::disconnected);
        }
        // A restart clears the pause and connects again.
        Rig restarted(m_backend.baseUrl(), preferences);
        QVERIFY(restarted.signIn(m_user, m_password));
        QVERIFY(restarted.start());
        QTRY_COMPARE(restarted.status(), VpnConnectionStatus::connected);
    }

    void killSwitchChangeReconnectsToTheSameServer()
    {
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.signIn(m_user, m_password));
        QVERIFY(rig.start());
        const VpnServer server = rig.server(QStringLiteral("3"));
        QVERIFY(!rig.connect(server, true, true, true));
        const QString remembered = rig.preferences->getString(PreferenceKeys::vpnLastServer).value_or(QString());

        QVERIFY(!QCoro::waitFor(capturedVoid(rig.notifier->setKillSwitch(true))));
        QCOMPARE(rig.host.killSwitchRequests, QList<bool>{true});
        QVERIFY(rig.host.killSwitch);
        QCOMPARE(rig.host.count("wg.connect"), 2);
        QCOMPARE(rig.status(), VpnConnectionStatus::connected);
        QCOMPARE(rig.service->currentServer()->id, server.id);
        QVERIFY(rig.settings->vpnKillSwitch());
        // The reconnect is not remembered: the last server and its "picked" mark stay.
        QCOMPARE(rig.preferences->getString(PreferenceKeys::vpnLastServer), remembered);
        QCOMPARE(rig.preferences->getBool(PreferenceKeys::vpnLastServerAuto), true);

        const VpnOptions options = QCoro::waitFor(rig.notifier->readOptions());
        QVERIFY(options.systemState.killSwitch);
        QVERIFY(!options.armed);
    }

    void autoConnectSwitchArmsWhileConnected()
    {
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.signIn(m_user, m_password));
        QVERIFY(rig.start());
        QVERIFY(!rig.connect(rig.server(QStringLiteral("1"))));

        QCOMPARE(QCoro::waitFor(rig.notifier->setAutoConnect(true)), AutoConnectOutcome::armed);
        QVERIFY(rig.host.onDemand);
        VpnOptions options = QCoro::waitFor(rig.notifier->readOptions());
        QVERIFY(options.armed);
        QVERIFY(!options.paused);

        QCOMPARE(QCoro::waitFor(rig.notifier->setAutoConnect(false)), AutoConnectOutcome::off);
        QVERIFY(!rig.host.onDemand);
        // Installed, up, not armed: the wish reads as off.
        rig.preferences->setBool(PreferenceKeys::vpnAutoConnect, true);
        options = QCoro::waitFor(rig.notifier->readOptions());
        QVERIFY(!options.armed);
        QVERIFY(!rig.settings->vpnAutoConnect());
    }

    void signedOutAutoConnectWaits()
    {
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.start());
        QCOMPARE(QCoro::waitFor(rig.notifier->setAutoConnect(true)), AutoConnectOutcome::waiting);
        QCOMPARE(rig.host.count("wg.connect"), 0);
    }

    void sessionRequestCarriesTheDeviceIdentity()
    {
        ScriptedBackend backend;
        auto preferences = std::make_shared<MemoryPreferencesStore>();
        preferences->setString(PreferenceKeys::vpnDeviceId, QStringLiteral("SHORTDEVICEID15")); // replaced
        QString deviceId;
        for (int run = 0; run < 2; ++run) {
            Rig rig(backend.server.baseUrl(), preferences);
            QVERIFY(rig.signIn(QStringLiteral("tester"), QStringLiteral("secret")));
            QVERIFY(rig.start(quickNotices(), QStringLiteral("2.3.1+45")));
            QVERIFY(!rig.connect(rig.server(QStringLiteral("1"))));

            const QJsonObject body = backend.server.requestsTo(QStringLiteral("/vpn/wg/connect")).constLast().json();
            // This platform and this machine, not a Mac.
            QCOMPARE(body.value("client").toString(), QStringLiteral("linux/2.3.1+45"));
            QCOMPARE(body.value("device_name").toString(), ClientPlatform::deviceName());
            QVERIFY(body.value("device_name").toString() != QLatin1String("Mac"));
            QCOMPARE(body.value("public_key").toString(), FakeVpnHost::devicePublicKey());
            const QString sent = body.value("device_id").toString();
            QCOMPARE(sent.size(), 32);
            if (run == 0)
                deviceId = sent;
            // The same id after a restart.
            QCOMPARE(sent, deviceId);
        }
        QCOMPARE(preferences->getString(PreferenceKeys::vpnDeviceId), deviceId);
    }

    void refreshServersReplacesOnlyAChangedList()
    {
        ScriptedBackend backend;
        Rig rig(backend.server.baseUrl());
        QVERIFY(startSignedIn(rig));
        QCOMPARE(QCoro::waitFor(rig.servers->vpnServers()).size(), 2);
        QSignalSpy changes(rig.servers.get(), &VpnServersProvider::serversChanged);

        QCoro::waitFor(rig.notifier->refreshServers());
        QCOMPARE(changes.count(), 0);

        QJsonObject berlin = backend.catalogue[1].toObject();
        berlin.insert("online", false);
        backend.catalogue[1] = berlin;
        QCoro::waitFor(rig.notifier->refreshServers());
        QCOMPARE(changes.count(), 1);
        QVERIFY(!rig.servers->currentServers().at(1).online);
        // Offline servers go last in the display list.
        QCOMPARE(rig.servers->filteredServers().constLast().id, QStringLiteral("2"));
    }

    // Sign-out while an automatic connect waits for the account check: the
    // attempt stops there, no tunnel comes up and nothing is written back.

    void composedAppClearsTheVpnAtSignOut()
    {
        QTemporaryDir dataDir;
        auto preferences = std::make_shared<MemoryPreferencesStore>();
        auto notifications = std::make_shared<RecordingVpnNotificationSink>();
        PluginRegistry plugins;
        plugins.registerPlugin<PreferencesStore>(preferences);
        plugins.registerPlugin<SecureStore>(std::make_shared<MemorySecureStore>());
        plugins.registerPlugin<VpnNotificationSink>(notifications);
        HostMessenger messenger;
        FakeVpnHost host(&messenger);
        ApiService api(m_backend.baseUrl(), preferences.get(), plugins.plugin<SecureStore>());
        QCoro::waitFor(api.init());
        AppConfig config;
        config.apiBaseUrl = m_backend.baseUrl();
        config.ipEchoUrl = kNoIpEcho;
        config.dataDir = dataDir.path();
        AppContext::Started started;
        started.api = &api;
        AppContext context(config, plugins, &messenger, started);

        QVERIFY(QCoro::waitFor(context.auth()->signIn(m_user, m_password)));
        VpnNotifier *notifier = context.vpnNotifier();
        QCOMPARE(context.property("vpnNotifier").value<VpnNotifier *>(), notifier);
        VpnState *state = context.property("vpnState").value<VpnState *>();
        QCOMPARE(state, context.vpnState());
        QSignalSpy synced(notifier, &VpnNotifier::syncFinished);
        QVERIFY(synced.wait(10000));

        const QList<VpnServer> list = QCoro::waitFor(context.vpnServers()->vpnServers());
        QVERIFY(!QCoro::waitFor(capturedVoid(notifier->connect(list.first()))));
        QCOMPARE(state->vpnStatus(), VpnConnectionStatus::connected);
        QCOMPARE(state->connectedServer()->id, list.first().id);
        QVERIFY(notifications->count("showConnected") >= 1);
        QCoro::waitFor(context.settings()->setVpnKillSwitch(true));

        // What the views bind to.
        QQmlEngine engine;
        AppContext::attach(&engine, &context);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(
            "import QtQml\nimport Corvane\nQtObject {\n"
            "  property bool up: AppContext.vpnState.vpnStatus === VpnEnums.VpnConnectionStatus.connected\n"
            "  property bool wireGuard: AppContext.vpnState.vpnProtocol === VpnEnums.VpnProtocol.wireGuard\n"
            "  property string server: AppContext.vpnState.connectedServer ? AppContext.vpnState.connectedServer.name : \"\"\n"
            "  property bool busy: AppContext.vpnNotifier.busy\n}\n",
            QUrl(QStringLiteral("qrc:/vpnstate-check.qml")));
        std::unique_ptr<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));
        QCOMPARE(view->property("up").toBool(), true);
        QCOMPARE(view->property("wireGuard").toBool(), true);
        QCOMPARE(view->property("server").toString(), list.first().name);
        QCOMPARE(view->property("busy").toBool(), false);

        preferences->setString(QStringLiteral("vpn_last_wireguard_config"),
                               QStringLiteral("left by an earlier version"));
        QCoro::waitFor(context.auth()->signOut());
        QCOMPARE(state->vpnStatus(), VpnConnectionStatus::disconnected);
        QCOMPARE(view->property("up").toBool(), false);
        QCOMPARE(view->property("server").toString(), QString());
        QCOMPARE(host.count("vpn.removeConfiguration"), 1);
        QCOMPARE(host.count("wg.forget"), 1);
        QVERIFY(!context.settings()->vpnKillSwitch());
        for (const QString &key :
             {PreferenceKeys::vpnLastServer, PreferenceKeys::vpnKillSwitch, QStringLiteral("vpn_connected_server"),
              QStringLiteral("vpn_wg_address"), QStringLiteral("vpn_last_wireguard_config")})
            QVERIFY2(!preferences->contains(key), qPrintable(key));
    }
};

QTEST_MAIN(TestVpnNotifier)
#include "tst_vpnnotifier.moc"
