// The VPN options section: its rows by kind of system, and what auto-connect
// and the kill switch do and tell.

#include "statuscardscene.h"

using namespace Corvane;

class TestVpnOptionsScene : public QObject
{
    Q_OBJECT

    BackendProcess m_backend;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_backend.startDemo(), qPrintable(m_backend.standardError())); }

    void optionsRowsByKind()
    {
        Scene s(m_backend.baseUrl());
        QVERIFY(s.ready());
        s.setTheme(QStringLiteral("light"));
        s.show(QStringLiteral("section"));
        VpnOptionsForm *rules = optionsForm(s);
        QVERIFY(rules);
        QQuickItem *section = s.item(QStringLiteral("vpn_options_section"));
        // Read once at creation.
        QTRY_VERIFY(rules->optionsLoaded());
        QCOMPARE(s.host.count(QStringLiteral("vpn.getState")) > 0, true);

        // This desktop: kind ios on a Mac-like host, auto-connect only.
        QCOMPARE(rules->kind(), VpnOptionsForm::Kind::ios);
        QCOMPARE(s.text(QStringLiteral("settings_auto_connect_hint")), s.tr(QStringLiteral("autoConnectIosHint")));
        QVERIFY(!s.shown(QStringLiteral("settings_kill_switch")));
        QVERIFY(!s.shown(QStringLiteral("settings_kill_switch_divider")));
        s.save(QStringLiteral("vpnoptions-desktop-light"));

        // A phone of the same kind: the kill switch is a switch.
        section->setProperty("desktop", false);
        s.settle();
        QVERIFY(s.shown(QStringLiteral("settings_kill_switch_divider")));
        QCOMPARE(s.text(QStringLiteral("settings_kill_switch_hint")), s.tr(QStringLiteral("killSwitchIosHint")));
        QVERIFY(s.item(QStringLiteral("settings_kill_switch"))->inherits("QQuickSwitchDelegate"));
        s.save(QStringLiteral("vpnoptions-phone-light"));

        // A desktop whose tunnels enforce the kill switch (the tunnel
        // service) offers the same switch.
        rules->setHostEnforcesKillSwitch(true);
        section->setProperty("desktop", true);
        s.settle();
        QVERIFY(s.shown(QStringLiteral("settings_kill_switch_divider")));
        QVERIFY(s.item(QStringLiteral("settings_kill_switch"))->inherits("QQuickSwitchDelegate"));
        rules->setHostEnforcesKillSwitch(false);
        section->setProperty("desktop", true);
        s.settle();
        QVERIFY(!s.shown(QStringLiteral("settings_kill_switch")));
        section->setProperty("desktop", false);
        s.settle();

        // Android: the system keeps the kill switch. This host reports no VPN
        // settings page, so the row says so and does nothing.
        section->setProperty("kind", QVariant::fromValue(VpnOptionsForm::Kind::android));
        s.settle();
        QCOMPARE(s.text(QStringLiteral("settings_auto_connect_hint")), s.tr(QStringLiteral("autoConnectAndroidHint")));
        QCOMPARE(s.text(QStringLiteral("settings_kill_switch_hint")),
                 s.tr(QStringLiteral("killSwitchNoSystemSettings")));
        QVERIFY(!s.shown(QStringLiteral("settings_open_vpn_settings")));
        QSignalSpy messages(rules, &VpnOptionsForm::message);
        s.click(s.item(QStringLiteral("settings_kill_switch")));
        QTest::qWait(50);
        QCOMPARE(messages.count(), 0);
        s.save(QStringLiteral("vpnoptions-android-light"));

        // A system with VPN settings in lockdown: the row offers them. This
        // host cannot open them, and says so.
        s.messenger.setMethodCallHandler(FakeVpnHost::vpnChannel, [&s](const MethodCall &, const MethodResult &result) {
            QVariantMap state = s.host.state();
            state.insert(QStringLiteral("hasVpnSettings"), true);
            state.insert(QStringLiteral("lockdown"), true);
            result.success(state);
        });
        QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                                  Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
        QTRY_COMPARE(s.text(QStringLiteral("settings_kill_switch_hint")), s.tr(QStringLiteral("killSwitchAndroidOn")));
        QCOMPARE(s.text(QStringLiteral("settings_open_vpn_settings")), s.tr(QStringLiteral("openSystemVpnSettings")));
        s.click(s.item(QStringLiteral("settings_kill_switch")));
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.takeFirst().value(0).toString(), QStringLiteral("killSwitchNoSystemSettings"));
        QTRY_COMPARE(s.text(QStringLiteral("vpn_options_message_text")),
                     s.tr(QStringLiteral("killSwitchNoSystemSettings")));
        s.save(QStringLiteral("vpnoptions-android-settings-light"));

        // Any other kind: auto-connect with the desktop hint, no kill switch.
        section->setProperty("kind", QVariant::fromValue(VpnOptionsForm::Kind::other));
        s.settle();
        QCOMPARE(s.text(QStringLiteral("settings_auto_connect_hint")), s.tr(QStringLiteral("autoConnectDesktopHint")));
        QVERIFY(!s.shown(QStringLiteral("settings_kill_switch")));

        s.setTheme(QStringLiteral("dark"));
        section->setProperty("kind", QVariant::fromValue(VpnOptionsForm::Kind::ios));
        s.settle();
        s.save(QStringLiteral("vpnoptions-phone-dark"));
    }

    void autoConnectOutcomesAreTold()
    {
        Scene s(m_backend.baseUrl());
        QVERIFY(s.ready());
        s.show(QStringLiteral("section"));
        VpnOptionsForm *rules = optionsForm(s);
        QVERIFY(rules);
        QTRY_VERIFY(rules->optionsLoaded());
        QSignalSpy messages(rules, &VpnOptionsForm::message);
        QQuickItem *autoConnect = s.item(QStringLiteral("settings_auto_connect"));
        QVERIFY(autoConnect);
        auto toggle = [&] {
            s.click(autoConnect);
            // One change at a time: the switch waits until this one is through.
            QVERIFY(rules->isBusy());
            QVERIFY(!autoConnect->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(!rules->isBusy(), 15000);
            QVERIFY(autoConnect->isEnabled());
        };

        // Signed out: it starts with the next sign-in, and waits meanwhile.
        toggle();
        QVERIFY(s.context->settings()->vpnAutoConnect());
        QVERIFY(autoConnect->property("checked").toBool());
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.takeFirst().value(0).toString(), QStringLiteral("autoConnectStartsNext"));
        QTRY_COMPARE(s.text(QStringLiteral("vpn_options_message_text")), s.tr(QStringLiteral("autoConnectStartsNext")));
        QCOMPARE(s.text(QStringLiteral("settings_auto_connect_hint")), s.tr(QStringLiteral("autoConnectWaitingHint")));
        // Off: nothing to tell.
        toggle();
        QVERIFY(!s.context->settings()->vpnAutoConnect());
        QCOMPARE(messages.count(), 0);
        QCOMPARE(s.text(QStringLiteral("settings_auto_connect_hint")), s.tr(QStringLiteral("autoConnectIosHint")));

        // Signed in and disconnected: it connects at once.
        QVERIFY(signIn(s, m_backend));
        QVERIFY(!QCoro::waitFor(s.context->vpnServers()->vpnServers()).isEmpty());
        toggle();
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.takeFirst().value(0).toString(), QStringLiteral("autoConnectConnecting"));
        QTRY_COMPARE(s.text(QStringLiteral("vpn_options_message_text")), s.tr(QStringLiteral("autoConnectConnecting")));
        QTRY_COMPARE_WITH_TIMEOUT(s.context->vpnService()->status(), VpnConnectionStatus::connected, 20000);
        QCOMPARE(s.host.count(QStringLiteral("wg.connect")), 1);

        // Connected: off says nothing, on arms the system's rule and says nothing.
        toggle();
        toggle();
        QCOMPARE(messages.count(), 0);
        QVERIFY(s.host.onDemand);
        QTRY_VERIFY(rules->options() && rules->options()->armed);
        QCOMPARE(s.text(QStringLiteral("settings_auto_connect_hint")), s.tr(QStringLiteral("autoConnectIosHint")));

        // The user's Disconnect pauses it; the section sees that when the
        // application comes back to the foreground.
        QCoro::waitFor(s.context->vpnNotifier()->disconnect(true));
        QTRY_COMPARE(s.context->vpnService()->status(), VpnConnectionStatus::disconnected);
        QCOMPARE(s.text(QStringLiteral("settings_auto_connect_hint")), s.tr(QStringLiteral("autoConnectIosHint")));
        const int reads = s.host.count(QStringLiteral("vpn.getState"));
        QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                                  Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
        QTRY_COMPARE(s.text(QStringLiteral("settings_auto_connect_hint")),
                     s.tr(QStringLiteral("autoConnectPausedHint")));
        QVERIFY(s.host.count(QStringLiteral("vpn.getState")) > reads);
        s.save(QStringLiteral("vpnoptions-paused-light"));
    }

    void killSwitchAsksBeforeItReconnects()
    {
        Scene s(m_backend.baseUrl());
        QVERIFY(s.ready());
        s.show(QStringLiteral("section"));
        QQuickItem *section = s.item(QStringLiteral("vpn_options_section"));
        section->setProperty("desktop", false);
        VpnOptionsForm *rules = optionsForm(s);
        QTRY_VERIFY(rules->optionsLoaded());
        QQuickItem *killSwitch = s.item(QStringLiteral("settings_kill_switch"));
        QVERIFY(killSwitch);

        // Disconnected: applied at once, no question.
        s.click(killSwitch);
        QTRY_VERIFY(!rules->isBusy());
        QVERIFY(!s.shown(QStringLiteral("kill_switch_reconnect")));
        QCOMPARE(s.host.killSwitchRequests, QList<bool>{true});
        QVERIFY(s.context->settings()->vpnKillSwitch());
        QTRY_VERIFY(killSwitch->property("checked").toBool());

        // Connected: it asks first; "cancel" leaves everything as it was.
        QVERIFY(signIn(s, m_backend));
        const QList<VpnServer> servers = QCoro::waitFor(s.context->vpnServers()->vpnServers());
        const auto online =
            std::find_if(servers.cbegin(), servers.cend(), [](const VpnServer &entry) { return entry.online; });
        QVERIFY(online != servers.cend());
        QVERIFY(!QCoro::waitFor(capturedVoid(s.context->vpnNotifier()->connect(*online))));
        QCOMPARE(s.context->vpnService()->status(), VpnConnectionStatus::connected);
        // Asked from the keyboard, the switch has the focus again once the
        // question is answered or dismissed.
        const auto askFromTheKeyboard = [&] {
            killSwitch->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(s.view.get(), Qt::Key_Space);
        };
        askFromTheKeyboard();
        QTRY_VERIFY(s.shown(QStringLiteral("kill_switch_reconnect")));
        QVERIFY(rules->isAsking());
        // The reconnect button has the focus at once.
        QTRY_COMPARE(s.view->activeFocusItem(), s.item(QStringLiteral("kill_switch_reconnect")));
        s.save(QStringLiteral("vpnoptions-reconnect-light"));
        s.click(s.item(QStringLiteral("kill_switch_cancel")));
        QTRY_VERIFY(!s.shown(QStringLiteral("kill_switch_reconnect")));
        QVERIFY(!rules->isAsking());
        QTRY_COMPARE(s.view->activeFocusItem(), killSwitch);
        QTest::qWait(50);
        QCOMPARE(s.host.killSwitchRequests, QList<bool>{true});
        QVERIFY(s.context->settings()->vpnKillSwitch());
        QVERIFY(killSwitch->property("checked").toBool());
        QCOMPARE(s.context->vpnService()->status(), VpnConnectionStatus::connected);

        // Escape dismisses it: a "no" as well.
        askFromTheKeyboard();
        QTRY_VERIFY(s.shown(QStringLiteral("kill_switch_reconnect")));
        QTRY_COMPARE(s.view->activeFocusItem(), s.item(QStringLiteral("kill_switch_reconnect")));
        QTest::keyClick(s.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!s.shown(QStringLiteral("kill_switch_reconnect")));
        QVERIFY(!rules->isAsking());
        QTRY_COMPARE(s.view->activeFocusItem(), killSwitch);
        QCOMPARE(s.host.killSwitchRequests, QList<bool>{true});

        // "reconnect", pressed with Enter where it has the focus: the change
        // goes through and the tunnel comes back.
        s.click(killSwitch);
        QTRY_VERIFY(s.shown(QStringLiteral("kill_switch_reconnect")));
        QTRY_COMPARE(s.view->activeFocusItem(), s.item(QStringLiteral("kill_switch_reconnect")));
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QTRY_VERIFY(rules->isBusy());
        QVERIFY(!killSwitch->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!rules->isBusy(), 20000);
        QCOMPARE(s.host.killSwitchRequests, (QList<bool>{true, false}));
        QVERIFY(!s.context->settings()->vpnKillSwitch());
        QVERIFY(!killSwitch->property("checked").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(s.context->vpnService()->status(), VpnConnectionStatus::connected, 20000);
    }

    void failedKillSwitchChangeIsTold()
    {
        Scene s(m_backend.baseUrl());
        QVERIFY(s.ready());
        s.show(QStringLiteral("section"));
        s.item(QStringLiteral("vpn_options_section"))->setProperty("desktop", false);
        VpnOptionsForm *rules = optionsForm(s);
        QTRY_VERIFY(rules->optionsLoaded());
        // The host refuses the change: the switch shows the real state again.
        s.messenger.setMethodCallHandler(
            FakeVpnHost::vpnChannel, [&s](const MethodCall &call, const MethodResult &result) {
                if (call.method == QLatin1String("setKillSwitch"))
                    result.error(QStringLiteral("vpn_configuration"), QStringLiteral("refused by the script"));
                else
                    result.success(s.host.state());
            });
        QQuickItem *killSwitch = s.item(QStringLiteral("settings_kill_switch"));
        s.click(killSwitch);
        QTRY_VERIFY(!rules->isBusy());
        QTRY_COMPARE(s.text(QStringLiteral("vpn_options_message_text")), s.tr(QStringLiteral("killSwitchFailed")));
        QVERIFY(!s.context->settings()->vpnKillSwitch());
        QVERIFY(!killSwitch->property("checked").toBool());
    }

    void linuxHostsOptionsSayWhatItDoes()
    {
        // What the host registers reaches the section through the context:
        // tunnels that enforce the kill switch, on-demand rules kept by the
        // host's own process.
        Scene s(m_backend.baseUrl());
        s.plugins.registerPlugin<TunnelProtection>(
            std::make_shared<TunnelProtection>(TunnelProtection{false, true, VpnControlKind::desktop}));
        QVERIFY(s.ready());
        s.show(QStringLiteral("section"));
        VpnOptionsForm *rules = optionsForm(s);
        QVERIFY(rules);
        QCOMPARE(rules->kind(), VpnOptionsForm::Kind::desktop);
        QVERIFY(rules->hostEnforcesKillSwitch());
        QVERIFY(s.item(QStringLiteral("vpn_options_section"))->property("desktop").toBool());
        QVERIFY(s.shown(QStringLiteral("settings_kill_switch")));
        QCOMPARE(s.text(QStringLiteral("settings_kill_switch_hint")), s.tr(QStringLiteral("killSwitchIosHint")));
        // No promise of reconnects while the app is closed.
        QTRY_COMPARE(s.text(QStringLiteral("settings_auto_connect_hint")),
                     s.tr(QStringLiteral("autoConnectWhileRunningHint")));
    }
};

QTEST_MAIN(TestVpnOptionsScene)
#include "tst_vpnoptionsscene.moc"
