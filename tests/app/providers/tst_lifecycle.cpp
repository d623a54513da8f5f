#include "backendprocess.h"
#include "faultproxy.h"
#include "core/platform/preferencekeys.h"
#include "fakevpnhost.h"
#include "faketrayhost.h"
#include "memorystores.h"
#include "taskresult.h"

#include "core/branding/brandingnotifier.h"
#include "core/l10n/applocalizations.h"
#include "core/platform/pluginregistry.h"
#include "providers/appcontext.h"
#include "providers/authnotifier.h"
#include "providers/userprofileprovider.h"
#include "providers/vpnlifecyclemanager.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnstate.h"
#include "services/apiservice.h"
#include "services/ivpnservice.h"
#include "services/recordingvpnnotificationsink.h"
#include "services/systemtrayservice.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Corvane;

using namespace std::chrono_literals;

namespace {

// The application's own composition (AppContext) over a scripted VPN host,
// against the reference backend, with the tray on a fake host.
struct Rig
{
    explicit Rig(const QUrl &baseUrl)
        : api(baseUrl, preferences.get(), &secure)
    {
        plugins.registerPlugin<PreferencesStore>(preferences);
        config.apiBaseUrl = baseUrl;
        config.ipEchoUrl = QUrl(QStringLiteral("http://127.0.0.1:9/ip"));
        config.dataDir = dataDir.path();
        QCoro::waitFor(api.init());
        AppContext::Started started;
        started.api = &api;
        started.notifications = notifications;
        context = std::make_unique<AppContext>(config, plugins, &messenger, started);
        tray = std::make_unique<SystemTrayService>(&trayHost, [this] { return context->branding()->state(); });
        QCoro::waitFor(tray->init());
    }

    ~Rig()
    {
        lifecycle.reset();
        // A check or refresh the last tick started is still on the wire: let
        // it end while its client lives, so no request is left suspended (and
        // its frames unfreed) when the test ends.
        QTest::qWait(200);
        context.reset();
    }

    bool signIn(const QString &user, const QString &password)
    {
        return !QCoro::waitFor(capturedVoid(api.login(user, password)));
    }

    void start(std::chrono::milliseconds interval = VpnLifecycleManager::refreshInterval,
               UserProfileProvider *profile = nullptr)
    {
        VpnLifecycleManager::Collaborators c;
        c.vpn = context->vpnNotifier();
        c.vpnState = context->vpnState();
        c.tray = tray.get();
        c.api = &api;
        c.profile = profile ? profile : context->userProfile();
        c.auth = context->auth();
        c.branding = context->branding();
        lifecycle = std::make_unique<VpnLifecycleManager>(c, nullptr, interval);
    }

    VpnConnectionStatus status() { return context->vpnService()->status(); }
    QString headline() { return trayHost.lastMenu().value(0); }

    QTemporaryDir dataDir;
    HostMessenger messenger;
    FakeVpnHost host{&messenger};
    std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
    MemorySecureStore secure;
    PluginRegistry plugins;
    AppConfig config;
    ApiService api;
    std::shared_ptr<RecordingVpnNotificationSink> notifications = std::make_shared<RecordingVpnNotificationSink>();
    std::unique_ptr<AppContext> context;
    FakeTrayHost trayHost;
    std::unique_ptr<SystemTrayService> tray;
    std::unique_ptr<VpnLifecycleManager> lifecycle;
};

UserProfile profileWith(AccountStatus status)
{
    UserProfile profile;
    profile.username = QStringLiteral("suspended");
    profile.status = status;
    return profile;
}

} // namespace

// The lifecycle manager over the real VPN controller: start and resume
// repairs, the periodic account check and refreshes, and the tray.
class TestLifecycle : public QObject
{
    Q_OBJECT

    BackendProcess m_backend;
    QString m_user;
    QString m_password;
    QString m_requestLog;

    // Requests of one method and path the backend served so far.
    int requests(const QString &methodAndPath)
    {
        m_requestLog += m_backend.standardError();
        return int(m_requestLog.count(methodAndPath.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" /api")
                                      + methodAndPath.section(QLatin1Char(' '), 1) + QLatin1Char(' ')));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_backend.startDemo(), qPrintable(m_backend.standardError()));
        m_user = m_backend.demoUser();
        m_password = m_backend.demoPassword();
    }

    // A watcher of the shared state that reacts before the tray does already
    // finds the tray showing the status it was told.
    void theTrayNeverLagsTheSharedStatus()
    {
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.signIn(m_user, m_password));
        QList<VpnConnectionStatus> seen;
        QStringList lagging;
        VpnState *vpn = rig.context->vpnState();
        const QMetaObject::Connection watching =
            connect(vpn, &VpnState::vpnStatusChanged, this, [&](VpnConnectionStatus status) {
                seen.append(status);
                const QString shown = rig.trayHost.toolTip;
                if (rig.tray->status() != status || !shown.endsWith(SystemTrayService::statusText(status)))
                    lagging.append(QStringLiteral("told %1, tray shows %2").arg(int(status)).arg(shown));
            });
        const auto stopWatching = qScopeGuard([&] { disconnect(watching); });
        rig.start();
        rig.trayHost.choose(QStringLiteral("toggle"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.status(), VpnConnectionStatus::connected, 15000);
        rig.trayHost.choose(QStringLiteral("toggle"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.status(), VpnConnectionStatus::disconnected, 10000);
        QVERIFY(seen.contains(VpnConnectionStatus::connected));
        QCOMPARE(lagging, QStringList());
    }

    void trayConnectsAndDisconnects()
    {
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.signIn(m_user, m_password));
        rig.start();
        QCOMPARE(rig.trayHost.lastMenu().value(2), QStringLiteral("Connect [toggle]"));

        // Chosen at once, while the VPN service is still finding out the status.
        rig.trayHost.choose(QStringLiteral("toggle"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.status(), VpnConnectionStatus::connected, 15000);
        QCOMPARE(rig.host.count("wg.connect"), 1);
        QVERIFY(rig.context->vpnNotifier()->lastServer());
        const QString brand = rig.context->branding()->brandName();
        QTRY_COMPARE(rig.headline(), brand + QStringLiteral(" - Connected (disabled)"));
        QCOMPARE(rig.trayHost.toolTip, brand + QStringLiteral(" - Connected"));
        QCOMPARE(rig.trayHost.lastMenu().value(2), QStringLiteral("Disconnect [toggle]"));

        const qsizetype menusBefore = rig.trayHost.menus.size();
        rig.trayHost.choose(QStringLiteral("toggle"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.status(), VpnConnectionStatus::disconnected, 10000);
        QTRY_COMPARE(rig.headline(), brand + QStringLiteral(" - Disconnected (disabled)"));
        QCOMPARE(rig.trayHost.lastMenu().value(2), QStringLiteral("Connect [toggle]"));
        // The way down showed no toggle item.
        for (qsizetype i = menusBefore; i < rig.trayHost.menus.size(); ++i) {
            const QStringList menu = FakeTrayHost::describe(rig.trayHost.menus.at(i));
            if (menu.first().contains(QStringLiteral("Disconnecting...")))
                QVERIFY(!menu.join(QLatin1Char('|')).contains(QStringLiteral("[toggle]")));
        }
        // A user's disconnect from the tray pauses auto-connect, as from the screen.
        QCOMPARE(rig.preferences->getBool(PreferenceKeys::vpnAutoConnectPaused), true);

        // Gone with the manager: the tray's toggle does nothing any more.
        rig.lifecycle.reset();
        rig.trayHost.choose(QStringLiteral("toggle"));
        QTest::qWait(300);
        QCOMPARE(rig.host.count("wg.connect"), 1);
    }

    void accountIsCheckedAtStartAndOnEveryTick_data()
    {
        QTest::addColumn<AccountStatus>("shown");
        QTest::addColumn<bool>("reloaded");
        QTest::newRow("screens show the same status") << AccountStatus::suspended << false;
        QTest::newRow("screens show an outdated status") << AccountStatus::active << true;
    }

    void accountIsCheckedAtStartAndOnEveryTick()
    {
        QFETCH(AccountStatus, shown);
        QFETCH(bool, reloaded);
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.signIn(QStringLiteral("suspended"), QStringLiteral("kestrel-5309-ash")));
        UserProfileProvider profile([shown]() -> QCoro::Task<std::optional<UserProfile>> {
            return [](AccountStatus status) -> QCoro::Task<std::optional<UserProfile>> {
                co_return profileWith(status);
            }(shown);
        });
        QVERIFY(QCoro::waitFor(profile.profile()));
        QSignalSpy profileChanges(&profile, &UserProfileProvider::changed);

        const int profilesBefore = requests(QStringLiteral("GET /user/profile"));
        const int brandingsBefore = requests(QStringLiteral("GET /branding"));
        const int serverListsBefore = requests(QStringLiteral("GET /vpn/servers"));
        rig.start(250ms, &profile);

        // The start check blocks reconnects and alerts once.
        QTRY_VERIFY(rig.host.count("vpn.blockReconnects") >= 1);
        QTRY_COMPARE(rig.notifications->count("showAlert"), 1);
        QCOMPARE(rig.notifications->callsOf("showAlert").first().arguments,
                 (QStringList{rig.context->l10n()->translate(QStringLiteral("accountSuspendedTitle")),
                              rig.context->l10n()->translate(QStringLiteral("accountSuspendedMessage"))}));
        QCOMPARE(profileChanges.count() > 0, reloaded);

        // The ticks repeat the check and refresh branding and servers.
        QSignalSpy ticks(rig.lifecycle.get(), &VpnLifecycleManager::refreshStarted);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 5000);
        QTRY_VERIFY(requests(QStringLiteral("GET /user/profile")) >= profilesBefore + 3);
        QTRY_VERIFY(requests(QStringLiteral("GET /branding")) >= brandingsBefore + 3);
        QTRY_VERIFY(requests(QStringLiteral("GET /vpn/servers")) > serverListsBefore);
        QTRY_VERIFY(rig.host.count("vpn.blockReconnects") >= 3);
        QCOMPARE(rig.notifications->count("showAlert"), 1);

        // Disposed: the timer stops.
        rig.lifecycle->dispose();
        const qsizetype ticksAtDispose = ticks.count();
        QTest::qWait(300);
        const int profilesAfter = requests(QStringLiteral("GET /user/profile"));
        QTest::qWait(800);
        QCOMPARE(requests(QStringLiteral("GET /user/profile")), profilesAfter);
        QCOMPARE(ticks.count(), ticksAtDispose);
    }

    void unreadableProfileKeepsTheTunnelUp_data()
    {
        QTest::addColumn<Fault>("fault");
        for (Fault fault : {Fault::garbage, Fault::wrongShape, Fault::nulls, Fault::endless, Fault::status503})
            QTest::newRow(qPrintable(FaultProxy::name(fault))) << fault;
    }

    // While connected, account checks answered with nonsense are no
    // verdict on the account: the tunnel stays up, reconnects are not
    // blocked, no alert, the sign-in stays.
    void unreadableProfileKeepsTheTunnelUp()
    {
        QFETCH(Fault, fault);
        FaultProxy proxy(m_backend.baseUrl());
        QVERIFY(proxy.listen());
        Rig rig(proxy.url());
        QVERIFY(rig.signIn(m_user, m_password));
        rig.start(250ms);
        rig.trayHost.choose(QStringLiteral("toggle"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.status(), VpnConnectionStatus::connected, 15000);

        proxy.inject(QStringLiteral("/user/profile"), fault);
        const int checksBefore = proxy.count(QStringLiteral("/user/profile"));
        QTRY_VERIFY_WITH_TIMEOUT(proxy.count(QStringLiteral("/user/profile")) >= checksBefore + 3, 10000);
        QTest::qWait(300);
        QCOMPARE(rig.status(), VpnConnectionStatus::connected);
        QCOMPARE(rig.host.count("vpn.blockReconnects"), 0);
        QCOMPARE(rig.notifications->count("showAlert"), 0);
        QVERIFY(rig.api.isLoggedIn());
        QVERIFY(QCoro::waitFor(rig.secure.read(PreferenceKeys::authAccessToken)));
    }

    void resumeRepairsAndRetriesTheLogo()
    {
        Rig rig(m_backend.baseUrl());
        QVERIFY(rig.signIn(m_user, m_password));
        rig.start();
        QTRY_VERIFY(rig.host.count("vpn.getState") >= 1);
        QTest::qWait(300);
        BrandingNotifier *branding = rig.context->branding();
        branding->setLogoFailedUrl(QStringLiteral("http://127.0.0.1:9/logo.png"));
        const int statesBefore = rig.host.count("vpn.getState");
        const int profilesBefore = requests(QStringLiteral("GET /user/profile"));

        // The application's own signal, as the platform raises it.
        auto becomes = [](Qt::ApplicationState state) {
            QVERIFY(QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                                              Q_ARG(Qt::ApplicationState, state)));
        };
        becomes(Qt::ApplicationInactive);
        becomes(Qt::ApplicationHidden);
        QTest::qWait(300);
        QVERIFY(branding->logoFailedUrl());
        QCOMPARE(rig.host.count("vpn.getState"), statesBefore);

        becomes(Qt::ApplicationActive);
        QVERIFY(!branding->logoFailedUrl());
        QTRY_VERIFY(rig.host.count("vpn.getState") > statesBefore);
        QTRY_VERIFY(requests(QStringLiteral("GET /user/profile")) > profilesBefore);
    }
};

QTEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
