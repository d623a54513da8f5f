#include "backendprocess.h"
#include "loopbackhttpserver.h"
#include "mainwindow.h"
#include "taskresult.h"

#include "main/appmain.h"
#include "main/appview.h"
#include "providers/appcontext.h"
#include "providers/authnotifier.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnserversprovider.h"
#include "providers/vpnstate.h"
#include "services/ivpnservice.h"
#include "jsonvpnpreferences.h"
#include "systemservices.h"
#include "vpnconnection.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Corvane;

using namespace std::chrono_literals;

// The whole path of a connection through the real pieces: the application's
// controller and service, the host's channel handlers, the system layer with
// its simulated tunnel provider, and the reference backend. Only the desktop's
// public-address echo is a local stand-in.
class TestHostJourney : public QObject
{
    Q_OBJECT

    BackendProcess m_backend;
    LoopbackHttpServer m_ipEcho;
    QTemporaryDir m_dataDir;

    std::unique_ptr<MainWindow> startHost()
    {
        AppConfig config;
        config.apiBaseUrl = m_backend.baseUrl();
        config.ipEchoUrl = QUrl(m_ipEcho.url(QStringLiteral("/ip")));
        config.dataDir = m_dataDir.path();
        auto window = std::make_unique<MainWindow>(config);
        if (!QTest::qWaitFor([&] { return window->view()->app() && window->view()->app()->context(); }, 10000))
            return nullptr;
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_backend.startDemo(), qPrintable(m_backend.standardError()));
        m_ipEcho.setHandler([](const HttpRequest &) { return HttpAnswer::json(200, {{"ip", "198.51.100.23"}}); });
        QVERIFY(m_ipEcho.listen());
    }

    void connectsSeesTrafficAndDisconnects()
    {
        auto window = startHost();
        QVERIFY(window);
        AppContext *context = window->view()->app()->context();

        const auto signedIn =
            QCoro::waitFor(captured(context->auth()->signIn(m_backend.demoUser(), m_backend.demoPassword())));
        QVERIFY2(signedIn.value.value_or(false), qPrintable(signedIn.failure ? signedIn.failure->message : QString()));

        const auto servers = QCoro::waitFor(captured(context->vpnServers()->vpnServers()));
        QVERIFY(servers.value);
        const auto server = std::find_if(servers.value->cbegin(), servers.value->cend(),
                                         [](const VpnServer &s) { return s.online && s.supportsWireGuard; });
        QVERIFY(server != servers.value->cend());

        const auto connected = QCoro::waitFor(capturedVoid(context->vpnNotifier()->connect(*server)));
        QVERIFY2(!connected, qPrintable(connected ? connected->message : QString()));

        VpnState *state = context->vpnState();
        IVpnService *service = context->vpnService();
        QTRY_COMPARE_WITH_TIMEOUT(state->vpnStatus(), VpnConnectionStatus::connected, 15000);
        QCOMPARE(state->realIp(), QStringLiteral("198.51.100.23"));
        QCOMPARE(state->connectedServer()->id, server->id);
        QCOMPARE(state->vpnProtocol(), VpnProtocol::wireGuard);

        // The tunnel came up in the system layer, under our configuration.
        const auto &configurations = window->system()->jsonVpnPreferences()->savedConfigurations();
        QCOMPARE(configurations.size(), 1);
        QVERIFY(configurations.first().tunnelProtocol.has_value());
        QCOMPARE(window->system()->jsonVpnPreferences()->connection(configurations.first().identifier)->status(),
                 VpnConnection::Status::Connected);
        // The private key sits in an owner-only file.
        QCOMPARE(QFile::permissions(SystemServices::preferencesFilePath(m_dataDir.path()))
                     & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        // Statistics arrive from the provider and keep growing.
        QTRY_VERIFY_WITH_TIMEOUT(service->traffic().has_value(), 10000);
        const VpnTraffic first = *service->traffic();
        QTRY_VERIFY_WITH_TIMEOUT(service->traffic() && *service->traffic() != first, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(service->connectionDuration() >= 1s, 5000);

        const auto disconnected = QCoro::waitFor(capturedVoid(context->vpnNotifier()->disconnect()));
        QVERIFY2(!disconnected, qPrintable(disconnected ? disconnected->message : QString()));
        QTRY_COMPARE_WITH_TIMEOUT(state->vpnStatus(), VpnConnectionStatus::disconnected, 10000);
        QCOMPARE(window->system()->jsonVpnPreferences()->connection(configurations.first().identifier)->status(),
                 VpnConnection::Status::Disconnected);
    }
};

QTEST_MAIN(TestHostJourney)
#include "tst_hostjourney.moc"
