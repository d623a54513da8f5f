#include "backendprocess.h"
#include "generatedplugins.h"
#include "main/appmain.h"
#include "main/appview.h"
#include "core/branding/brandingnotifier.h"
#include "core/branding/brandingservice.h"
#include "core/platform/pluginregistry.h"
#include "core/router/router.h"
#include "hostmessenger.h"
#include "memorystores.h"
#include "providers/appcontext.h"
#include "providers/authnotifier.h"
#include "providers/userprofileprovider.h"
#include "providers/vpnserversprovider.h"
#include "services/apiservice.h"
#include "taskresult.h"

#include <QCoroTask>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Corvane;

// Sign-in, sign-out and session expiry against the reference backend, with
// the real client and state holders wired by the composition root.
class TestAuth : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        explicit Fixture(const QUrl &baseUrl, const QString &dataDir)
        {
            plugins.registerPlugin<PreferencesStore>(preferences);
            plugins.registerPlugin<SecureStore>(std::make_shared<MemorySecureStore>());
            api = std::make_unique<ApiService>(baseUrl, preferences.get(), plugins.plugin<SecureStore>());
            QCoro::waitFor(api->init());
            AppConfig config;
            config.apiBaseUrl = baseUrl;
            config.dataDir = dataDir;
            AppContext::Started started;
            started.api = api.get();
            context = std::make_unique<AppContext>(config, plugins, &messenger, started);
        }

        std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
        PluginRegistry plugins;
        HostMessenger messenger;
        std::unique_ptr<ApiService> api;
        std::unique_ptr<AppContext> context;
    };

    BackendProcess m_backend;
    QString m_user;
    QString m_password;
    QTemporaryDir m_dataDir;

    bool signIn(Fixture &f, const QString &password)
    {
        return QCoro::waitFor(f.context->auth()->signIn(m_user, password));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_backend.startDemo(), qPrintable(m_backend.standardError()));
        m_user = m_backend.demoUser();
        m_password = m_backend.demoPassword();
    }

    void wrongPasswordLeavesTheFailureAndNothingElse()
    {
        Fixture f(m_backend.baseUrl(), m_dataDir.path());
        AuthNotifier *auth = f.context->auth();
        QSignalSpy profileChanges(f.context->userProfile(), &UserProfileProvider::changed);
        QSignalSpy brandingChanges(f.context->branding(), &BrandingNotifier::brandingChanged);

        QVERIFY(!signIn(f, QStringLiteral("not the password")));
        QCOMPARE(auth->state(), AuthNotifier::State::failed);
        QVERIFY(!auth->error().isEmpty());
        QVERIFY(!f.api->isLoggedIn());
        QCOMPARE(profileChanges.count(), 0);
        QCOMPARE(brandingChanges.count(), 0);
        QCOMPARE(f.context->branding()->brandName(), QStringLiteral("Corvane"));
    }

    void signInLoadsBrandingProfileAndServers()
    {
        Fixture f(m_backend.baseUrl(), m_dataDir.path());
        AuthNotifier *auth = f.context->auth();
        QSignalSpy states(auth, &AuthNotifier::stateChanged);

        QVERIFY(!signIn(f, QStringLiteral("wrong")));
        QVERIFY(signIn(f, m_password));
        // A later success clears the failure.
        QCOMPARE(auth->state(), AuthNotifier::State::idle);
        QVERIFY(auth->error().isEmpty());
        QVERIFY(states.count() >= 4); // busy, failed, busy, idle
        QVERIFY(f.api->isLoggedIn());
        QCOMPARE(f.context->branding()->brandName(), QStringLiteral("Corvane Demo"));

        const auto profile = QCoro::waitFor(f.context->userProfile()->profile());
        QVERIFY(profile);
        QCOMPARE(profile->username, m_user);
        QCOMPARE(profile->status, AccountStatus::active);
        const QList<VpnServer> servers = QCoro::waitFor(f.context->vpnServers()->vpnServers());
        QVERIFY(servers.size() >= 30);
    }

    void signOutClearsTheSession()
    {
        Fixture f(m_backend.baseUrl(), m_dataDir.path());
        QVERIFY(signIn(f, m_password));
        QVERIFY(QCoro::waitFor(f.context->vpnServers()->vpnServers()).size() >= 30);
        bool vpnCleared = false;
        f.context->auth()->setVpnSignOutCleanup([&vpnCleared]() -> QCoro::Task<> {
            vpnCleared = true;
            throw std::runtime_error("the VPN controller failed"); // ignored
            co_return;
        });

        QCoro::waitFor(f.context->auth()->signOut());
        QVERIFY(vpnCleared);
        QCOMPARE(f.context->auth()->state(), AuthNotifier::State::idle);
        QVERIFY(!f.api->isLoggedIn());
        QCOMPARE(f.context->branding()->brandName(), QStringLiteral("Corvane"));
        QVERIFY(!QCoro::waitFor(f.context->userProfile()->profile()));
        // Signed out, the catalogue cannot be fetched: an empty list, no error.
        QVERIFY(QCoro::waitFor(f.context->vpnServers()->vpnServers()).isEmpty());
    }

    void signedInWindowShowsTheResellersName()
    {
        AppView view;
        registerGeneratedPlugins(view.plugins(), view.window(), m_dataDir.path(), QStringLiteral("corvane-test"));
        view.plugins().registerPlugin<PreferencesStore>(std::make_shared<MemoryPreferencesStore>());
        view.plugins().registerPlugin<SecureStore>(std::make_shared<MemorySecureStore>());
        AppConfig config;
        config.apiBaseUrl = m_backend.baseUrl();
        config.ipEchoUrl = m_backend.baseUrl();
        config.dataDir = m_dataDir.path();
        QSignalSpy started(&view, &AppView::uiStarted);
        view.run(config);
        QVERIFY(!started.isEmpty() || started.wait(10000));
        QCOMPARE(view.window()->title(), QStringLiteral("Corvane"));

        AppContext *context = view.app()->context();
        QVERIFY(QCoro::waitFor(context->auth()->signIn(m_user, m_password)));
        QTRY_COMPARE(view.window()->title(), QStringLiteral("Corvane Demo"));
        // Signing out brings the neutral branding back.
        QCoro::waitFor(context->auth()->signOut());
        QTRY_COMPARE(view.window()->title(), QStringLiteral("Corvane"));
    }

    void sessionExpiryClearsTheSessionAndShowsLogin()
    {
        Fixture f(m_backend.baseUrl(), m_dataDir.path());
        QVERIFY(signIn(f, m_password));
        Router *router = f.context->router();
        router->go(QStringLiteral("/vpn"));
        QCOMPARE(router->location(), QStringLiteral("/vpn"));

        // A backend that forgot every session: the request, the refresh and
        // the resend all fail, and the session ends.
        const QString port = QString::number(m_backend.baseUrl().port());
        m_backend.stop();
        QVERIFY(m_backend.start({QStringLiteral("--port"), port}));

        const auto outcome = QCoro::waitFor(captured(f.api->getProfile()));
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->message, QStringLiteral("Session expired. Please sign in again."));
        QCOMPARE(router->location(), QStringLiteral("/login"));
        QTRY_COMPARE(f.context->branding()->brandName(), QStringLiteral("Corvane"));
        QVERIFY(!f.api->isLoggedIn());
        QVERIFY(QCoro::waitFor(f.context->vpnServers()->vpnServers()).isEmpty());
    }
};

QTEST_MAIN(TestAuth)
#include "tst_auth.moc"
