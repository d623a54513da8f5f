#include "backendprocess.h"
#include "core/platform/preferencekeys.h"
#include "fakevpnhost.h"
#include "memorystores.h"
#include "taskresult.h"
#include "xdgautostart.h"

#include "core/l10n/applocalizations.h"
#include "core/platform/hapticsink.h"
#include "core/platform/pluginregistry.h"
#include "models/vpnexceptions.h"
#include "providers/appcontext.h"
#include "providers/settingsnotifier.h"
#include "providers/userprofileprovider.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnserversprovider.h"
#include "providers/vpnstate.h"
#include "screens/vpnscreenstate.h"
#include "screens/vpnserverlistmodel.h"
#include "services/apiservice.h"
#include "services/ivpnservice.h"
#include "services/vpnfailure.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Corvane;

namespace {

const QString kExpiredUser = QStringLiteral("expired");
const QString kExpiredPassword = QStringLiteral("heron-8812-moss");
constexpr int kConnectWait = 15000;

class RecordingHapticSink : public HapticSink
{
public:
    void perform(Feedback feedback) override { fired.append(feedback); }
    int count(Feedback feedback) const { return int(fired.count(feedback)); }
    QList<Feedback> fired;
};

// The application's composition root over a scripted host (the operating
// system's VPN service is outside this machine), signed in to a real backend.
struct Rig
{
    Rig(const QUrl &baseUrl, const QString &dataDir)
        : api(baseUrl, preferences.get(), &secure)
        , autostart(std::make_shared<XdgAutostart>(QDir(dataDir).filePath(QStringLiteral("config")),
                                                   QStringLiteral("/opt/corvane/bin/corvane"),
                                                   QStringLiteral("Corvane")))
    {
        plugins.registerPlugin<PreferencesStore>(preferences);
        plugins.registerPlugin<HapticSink>(haptics);
        plugins.registerPlugin<LaunchOnStartup>(autostart);
        QCoro::waitFor(api.init());
        config.apiBaseUrl = baseUrl;
        config.ipEchoUrl = baseUrl;
        config.dataDir = dataDir;
    }

    ~Rig()
    {
        // The screen goes before what it watches.
        states.clear();
        context.reset();
    }

    bool signIn(const QString &user, const QString &password)
    {
        return !QCoro::waitFor(capturedVoid(api.login(user, password)));
    }

    AppContext *start()
    {
        AppContext::Started started;
        started.api = &api;
        context = std::make_unique<AppContext>(config, plugins, &messenger, started);
        return context.get();
    }

    // A new screen state, handed what the page hands it.
    VpnScreenState *screen(int messageInterval = 50, int durationInterval = 50)
    {
        auto state = std::make_unique<VpnScreenState>();
        state->setConnectingMessageInterval(messageInterval);
        state->setDurationInterval(durationInterval);
        state->setVpnState(context->vpnState());
        state->setServers(context->vpnServers());
        state->setUserProfile(context->userProfile());
        state->setUserPosition(context->userPosition());
        state->setVpnNotifier(context->vpnNotifier());
        state->setL10n(context->l10n());
        state->setHaptics(context->haptics());
        state->setApi(&api);
        state->setDataDir(config.effectiveDataDir());
        state->setLaunchEntry(context->launchOnStartup());
        state->start();
        states.push_back(std::move(state));
        return states.back().get();
    }

    VpnServer server(const QString &id)
    {
        const QList<VpnServer> list = QCoro::waitFor(context->vpnServers()->vpnServers());
        for (const VpnServer &entry : list) {
            if (entry.id == id)
                return entry;
        }
        qFatal("no server %s in the list", qPrintable(id));
    }

    IVpnService *service() const { return context->vpnService(); }
    QString connectedId() const
    {
        const std::optional<VpnServer> current = context->vpnState()->connectedServer();
        return current ? current->id : QString();
    }

    HostMessenger messenger;
    FakeVpnHost host{&messenger};
    std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
    MemorySecureStore secure;
    std::shared_ptr<RecordingHapticSink> haptics = std::make_shared<RecordingHapticSink>();
    PluginRegistry plugins;
    ApiService api;
    std::shared_ptr<XdgAutostart> autostart;
    AppConfig config;
    std::unique_ptr<AppContext> context;
    std::vector<std::unique_ptr<VpnScreenState>> states;
};

// The demo seed with only the servers whose ids are listed.
QString seedWithServers(const QTemporaryDir &dir, const QString &name, const QList<int> &keep)
{
    QFile demo(
        QDir(qEnvironmentVariable("CORVANE_SOURCE_DIR")).filePath(QStringLiteral("src/backend/seed/demo-seed.json")));
    if (!demo.open(QIODevice::ReadOnly))
        return {};
    QJsonObject seed = QJsonDocument::fromJson(demo.readAll()).object();
    QJsonArray servers;
    for (const QJsonValue &entry : seed.value(QStringLiteral("servers")).toArray()) {
        if (keep.contains(entry.toObject().value(QStringLiteral("id")).toInt()))
            servers.append(entry);
    }
    seed.insert(QStringLiteral("servers"), servers);
    const QString path = dir.filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(seed).toJson()) <= 0)
        return {};
    return path;
}

// What a failed connect says: the key of a missing target, else the message.
QString failureText(const Failure &failure)
{
    try {
        std::rethrow_exception(failure.exception);
    } catch (const NoVpnServerException &error) {
        return error.key();
    } catch (...) {
        return failure.message;
    }
}

bool startWithSeed(BackendProcess &backend, const QString &seedPath)
{
    return !seedPath.isEmpty()
        && backend.start({QStringLiteral("--seed"), seedPath, QStringLiteral("--port"), QStringLiteral("0")});
}

} // namespace

// The VPN screen's connect and disconnect paths, switches and notices,
// driving the real controller and VPN service against the reference backend.
class TestVpnScreenState : public QObject
{
    Q_OBJECT

    QTemporaryDir m_seeds;
    BackendProcess m_demo;
    // Frankfurt, London and Paris only.
    BackendProcess m_europe;
    // No servers at all.
    BackendProcess m_empty;
    QString m_user;
    QString m_password;
    std::unique_ptr<QTemporaryDir> m_dataDir;

    enum Backend { Demo, Europe, Empty };
    const BackendProcess &backendFor(int which) const
    {
        return which == Europe ? m_europe : which == Empty ? m_empty : m_demo;
    }

    std::unique_ptr<Rig> signedInRig(const BackendProcess &backend)
    {
        auto rig = std::make_unique<Rig>(backend.baseUrl(), m_dataDir->path());
        if (!rig->signIn(m_user, m_password))
            return nullptr;
        rig->start();
        return rig;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_demo.startDemo(), qPrintable(m_demo.standardError()));
        m_user = m_demo.demoUser();
        m_password = m_demo.demoPassword();
        QVERIFY(startWithSeed(m_europe, seedWithServers(m_seeds, QStringLiteral("europe.json"), {9, 10, 12})));
        QVERIFY(startWithSeed(m_empty, seedWithServers(m_seeds, QStringLiteral("empty.json"), {})));
    }

    void init() { m_dataDir = std::make_unique<QTemporaryDir>(); }

    void cardConnectsToTheRememberedServerOnce()
    {
        auto rig = signedInRig(m_demo);
        QVERIFY(rig);
        // Chosen in an earlier run.
        const VpnServer london = rig->server(QStringLiteral("10"));
        rig->preferences->setString(PreferenceKeys::vpnLastServer,
                                    QString::fromUtf8(QJsonDocument(london.toJson()).toJson(QJsonDocument::Compact)));
        VpnScreenState *state = rig->screen();
        QVERIFY(state->rememberedServer());
        QCOMPARE(state->rememberedServer()->id, london.id);

        QCoro::Task<> connecting = state->handleConnectionToggle(VpnConnectionStatus::disconnected);
        // The card shows this screen's connect at once, and offers no cancel.
        QVERIFY(state->pendingConnect());
        QCOMPARE(state->shownStatus(), VpnConnectionStatus::connecting);
        QCOMPARE(state->cardConnectingMessage(), QStringLiteral("Connecting..."));
        QVERIFY(!state->offerCancel());
        QVERIFY(state->connectingMessagesRunning());
        // Tapping the card again while it runs does nothing.
        QCoro::waitFor(state->handleConnectionToggle(VpnConnectionStatus::disconnected));
        QCoro::waitFor(std::move(connecting));

        QCOMPARE(rig->service()->status(), VpnConnectionStatus::connected);
        QCOMPARE(rig->connectedId(), london.id);
        QCOMPARE(rig->host.count(QStringLiteral("wg.connect")), 1);
        QCOMPARE(rig->haptics->count(HapticSink::Feedback::mediumImpact), 1);
        QVERIFY(!state->pendingConnect());
        QVERIFY(!state->connectingMessagesRunning());
        QCOMPARE(state->connectingMessageIndex(), 0);
        QTRY_COMPARE(state->status(), VpnConnectionStatus::connected);
        QCOMPARE(state->cardConnectingMessage(), QString());

        // While connected the card disconnects.
        QCoro::waitFor(state->handleConnectionToggle(VpnConnectionStatus::connected));
        QCOMPARE(rig->service()->status(), VpnConnectionStatus::disconnected);
        QCOMPARE(state->durationSeconds(), 0);
        QCOMPARE(rig->haptics->count(HapticSink::Feedback::mediumImpact), 2);
    }

    // A watcher of the shared state that reacts before the screen does
    // already reads the card in step with the status it was told.
    void theCardNeverLagsTheSharedStatus()
    {
        auto rig = signedInRig(m_demo);
        QVERIFY(rig);
        VpnState *vpn = rig->context->vpnState();
        VpnScreenState *state = nullptr;
        QList<VpnConnectionStatus> seen;
        QStringList lagging;
        const QMetaObject::Connection watching =
            connect(vpn, &VpnState::vpnStatusChanged, this, [&](VpnConnectionStatus status) {
                if (!state)
                    return;
                seen.append(status);
                const bool ownConnect = state->pendingConnect();
                if (state->status() != status || (!ownConnect && state->shownStatus() != status)
                    || state->offerCancel() != (status == VpnConnectionStatus::connecting && !ownConnect))
                    lagging.append(QStringLiteral("told %1, card %2").arg(int(status)).arg(int(state->status())));
            });
        const auto stopWatching = qScopeGuard([&] { disconnect(watching); });
        state = rig->screen();
        QCoro::waitFor(state->handleConnectionToggle(VpnConnectionStatus::disconnected));
        QTRY_COMPARE_WITH_TIMEOUT(vpn->vpnStatus(), VpnConnectionStatus::connected, kConnectWait);
        QCoro::waitFor(state->handleConnectionToggle(VpnConnectionStatus::connected));
        QTRY_COMPARE(vpn->vpnStatus(), VpnConnectionStatus::disconnected);
        QVERIFY(seen.contains(VpnConnectionStatus::connected));
        QVERIFY(seen.contains(VpnConnectionStatus::disconnected));
        QCOMPARE(lagging, QStringList());
    }

    // The card takes the servers it shows (the whole list when it shows
    // none) and the server remembered on the screen; the tray takes the
    // chosen server, or the nearest of all while it is offline. Each cell is
    // where a connect went (a server id) or what it said (a text or key).
    void cardAndTrayTargets_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<int>("region"); // -1: every region
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("tray");
        // The backend places the user in Berlin: Frankfurt (9) is nearest of
        // all, New York (1) nearest in the Americas.
        QTest::newRow("region: its nearest")
            << int(Demo) << int(ServerRegion::americas) << QString() << QStringLiteral("1") << QStringLiteral("9");
        QTest::newRow("empty region: nearest of all")
            << int(Europe) << int(ServerRegion::asia) << QString() << QStringLiteral("9") << QStringLiteral("9");
        QTest::newRow("remembered offline: tried") << int(Demo) << -1 << QStringLiteral("15")
                                                   << QStringLiteral("This server is offline.") << QStringLiteral("9");
        QTest::newRow("no servers") << int(Empty) << -1 << QString() << QStringLiteral("couldNotLoadServers")
                                    << QStringLiteral("couldNotLoadServers");
    }

    void cardAndTrayTargets()
    {
        QFETCH(int, backend);
        QFETCH(int, region);
        QFETCH(QString, stored);
        QFETCH(QString, card);
        QFETCH(QString, tray);
        auto rig = signedInRig(backendFor(backend));
        QVERIFY(rig);
        VpnServersProvider *servers = rig->context->vpnServers();
        if (!stored.isEmpty()) {
            const VpnServer server = rig->server(stored);
            const QByteArray json = QJsonDocument(server.toJson()).toJson(QJsonDocument::Compact);
            rig->preferences->setString(PreferenceKeys::vpnLastServer, QString::fromUtf8(json));
        }
        VpnScreenState *state = rig->screen();
        QTRY_VERIFY(!state->serversLoading());
        QCOMPARE(state->rememberedServer() ? state->rememberedServer()->id : QString(), stored);
        if (region >= 0)
            servers->setSelectedRegion(ServerRegion(region));

        QSignalSpy errors(state, &VpnScreenState::connectErrorShown);
        QCoro::waitFor(state->handleConnectionToggle(VpnConnectionStatus::disconnected));
        QVERIFY(!state->pendingConnect());
        QVERIFY(!state->connectingMessagesRunning());
        if (errors.isEmpty()) {
            QCOMPARE(rig->connectedId(), card);
            // Picked for the user, not by them: nothing becomes the chosen server.
            QVERIFY(!rig->context->vpnNotifier()->chosenServer());
            QVERIFY(!state->rememberedServer());
            QCoro::waitFor(state->handleConnectionToggle(VpnConnectionStatus::connected));
        } else {
            QCOMPARE(errors.size(), 1);
            QCOMPARE(errors.first().first().toString(), rig->context->l10n()->translate(card));
            QCOMPARE(rig->host.count(QStringLiteral("wg.connect")), 0);
        }
        QCOMPARE(rig->service()->status(), VpnConnectionStatus::disconnected);

        // The tray's connect, on the same fixture.
        const std::optional<Failure> failure =
            QCoro::waitFor(capturedVoid(rig->context->vpnNotifier()->quickConnect()));
        QCOMPARE(failure ? failureText(*failure) : rig->connectedId(), tray);
        // A stand-in for an offline choice is not remembered either.
        const std::optional<VpnServer> chosen = rig->context->vpnNotifier()->chosenServer();
        QCOMPARE(chosen ? chosen->id : QString(), stored);
    }

    // While connected, each statistics answer brings the duration along
    // with the traffic; the screen's own refresh (here a minute) is only the
    // fallback for answers that are late or change nothing.
    void durationFollowsTheStatisticsAnswers()
    {
        auto rig = signedInRig(m_demo);
        QVERIFY(rig);
        VpnScreenState *state = rig->screen(50, 60000);
        QCoro::waitFor(
            state->handleServerTap(rig->server(QStringLiteral("9")), VpnConnectionStatus::disconnected, std::nullopt));
        QTRY_COMPARE(state->status(), VpnConnectionStatus::connected);
        QTRY_VERIFY(!state->trafficValue().isNull());

        // Data flows: every answer differs from the one before.
        QTimer flow;
        QObject::connect(&flow, &QTimer::timeout, [&rig] { rig->host.rx += 1000; });
        flow.start(100);
        QTRY_VERIFY_WITH_TIMEOUT(state->durationSeconds() >= 2, 8000);
    }

    void serverTapsConnectSwitchAndDisconnect()
    {
        auto rig = signedInRig(m_demo);
        QVERIFY(rig);
        VpnScreenState *state = rig->screen();
        const VpnServer frankfurt = rig->server(QStringLiteral("9"));
        const VpnServer paris = rig->server(QStringLiteral("12"));
        QSignalSpy scrolls(state, &VpnScreenState::scrollToTopRequested);

        // Disconnected: a tap connects and remembers the server.
        QCoro::waitFor(state->handleServerTap(frankfurt, VpnConnectionStatus::disconnected, std::nullopt));
        QCOMPARE(rig->connectedId(), frankfurt.id);
        QCOMPARE(state->rememberedServer()->id, frankfurt.id);
        QCOMPARE(scrolls.size(), 1);
        QTRY_COMPARE(state->status(), VpnConnectionStatus::connected);
        QCOMPARE(state->serverList()->data(state->serverList()->index(state->serverList()->rowOfServer(frankfurt.id)),
                                           VpnServerListModel::SelectedRole),
                 QVariant(true));

        // The once-a-second refresh picks up duration and traffic.
        QTRY_VERIFY(!state->trafficValue().isNull());
        QVERIFY(!state->trafficValue().toMap().value(QStringLiteral("downloaded")).toString().isEmpty());

        // Another server while connected: leave, then connect to it, with
        // the connecting messages running meanwhile.
        QCoro::Task<> switching = state->handleServerTap(paris, VpnConnectionStatus::connected, frankfurt);
        QVERIFY(state->pendingConnect());
        QVERIFY(state->connectingMessagesRunning());
        QCOMPARE(state->shownStatus(), VpnConnectionStatus::connecting);
        QCOMPARE(state->durationSeconds(), 0);
        QCOMPARE(scrolls.size(), 2);
        QCoro::waitFor(std::move(switching));
        QCOMPARE(rig->connectedId(), paris.id);
        QCOMPARE(rig->service()->status(), VpnConnectionStatus::connected);
        QCOMPARE(rig->host.count(QStringLiteral("wg.connect")), 2);
        QVERIFY(rig->host.count(QStringLiteral("wg.disconnect")) >= 1);
        QVERIFY(!state->pendingConnect());
        QVERIFY(!state->connectingMessagesRunning());
        QCOMPARE(state->rememberedServer()->id, paris.id);

        // While connected only a reconnect failure is worth the notice.
        rig->context->vpnState()->setAutoConnectFailure(
            VpnFailure::plain(QStringLiteral("The VPN tunnel did not start")));
        QTRY_COMPARE(state->status(), VpnConnectionStatus::connected);
        QVERIFY(!state->autoConnectFailureShown());
        rig->context->vpnState()->setAutoConnectFailure(
            VpnFailure::reconnectFailed(QStringLiteral("vpnReconnectStopped")));
        QVERIFY(state->autoConnectFailureShown());
        QCOMPARE(state->autoConnectFailureText(),
                 rig->context->l10n()->translate(QStringLiteral("vpnReconnectStopped")));
        rig->context->vpnState()->setAutoConnectFailure(std::nullopt);

        // The connected server again: disconnect, nothing else.
        const int selections = rig->haptics->count(HapticSink::Feedback::selectionClick);
        QCoro::waitFor(state->handleServerTap(paris, VpnConnectionStatus::connected, paris));
        QCOMPARE(rig->service()->status(), VpnConnectionStatus::disconnected);
        QCOMPARE(rig->host.count(QStringLiteral("wg.connect")), 2);
        QCOMPARE(scrolls.size(), 2);
        QCOMPARE(state->durationSeconds(), 0);
        QCOMPARE(rig->haptics->count(HapticSink::Feedback::selectionClick), selections + 1);
        // The traffic goes with the connection.
        QTRY_VERIFY(state->trafficValue().isNull());

        // While the tunnel is busy a tap only changes the choice.
        QCoro::waitFor(state->handleServerTap(frankfurt, VpnConnectionStatus::disconnecting, std::nullopt));
        QCOMPARE(state->rememberedServer()->id, frankfurt.id);
        QVERIFY(!state->pendingConnect());
        QCOMPARE(rig->host.count(QStringLiteral("wg.connect")), 2);
        QCOMPARE(rig->haptics->count(HapticSink::Feedback::selectionClick), selections + 1);
    }

    void cardCancelsAConnectItDidNotStart()
    {
        auto rig = signedInRig(m_demo);
        QVERIFY(rig);
        VpnScreenState *state = rig->screen();
        // The tunnel starts but never shakes hands.
        rig->host.handshakeAfterMs = -1;

        QCoro::Task<std::optional<Failure>> elsewhere =
            capturedVoid(rig->context->vpnNotifier()->connect(rig->server(QStringLiteral("9"))));
        QTRY_COMPARE(state->status(), VpnConnectionStatus::connecting);
        QVERIFY(!state->pendingConnect());
        QVERIFY(state->offerCancel());
        QCOMPARE(state->shownStatus(), VpnConnectionStatus::connecting);
        // The first message stays: no rotation for a connect of someone else.
        QCOMPARE(state->cardConnectingMessage(), QStringLiteral("Connecting..."));
        QVERIFY(!state->connectingMessagesRunning());

        QCoro::waitFor(state->handleConnectionToggle(state->status()));
        QCoro::waitFor(std::move(elsewhere));
        QCOMPARE(rig->service()->status(), VpnConnectionStatus::disconnected);
        QTRY_VERIFY(!state->offerCancel());
        QVERIFY(!state->pendingConnect());
    }

    void switchesAndNotices()
    {
        auto rig = signedInRig(m_demo);
        QVERIFY(rig);
        VpnScreenState *state = rig->screen();
        QVERIFY(!state->launchOnStartup());

        // Launch on startup: kept, and the session's start-up entry follows.
        state->setLaunchOnStartup(true);
        QVERIFY(state->launchOnStartup());
        QCOMPARE(rig->preferences->getBool(PreferenceKeys::launchOnStartup), std::optional<bool>(true));
        QVERIFY(rig->autostart->isEnabled());
        QVERIFY(QFile::exists(rig->autostart->entryPath()));
        QVERIFY(rig->autostart->entryPath().startsWith(m_dataDir->path()));
        QVERIFY(rig->screen()->launchOnStartup());
        state->setLaunchOnStartup(false);
        QCOMPARE(rig->preferences->getBool(PreferenceKeys::launchOnStartup), std::optional<bool>(false));
        QVERIFY(!QFile::exists(rig->autostart->entryPath()));

        // Auto-connect goes through the controller into the settings.
        QCoro::waitFor(rig->context->settings()->ready());
        const int selections = rig->haptics->count(HapticSink::Feedback::selectionClick);
        QCoro::waitFor(state->setAutoConnect(false));
        QCOMPARE(rig->context->settings()->vpnAutoConnect(), false);
        QCOMPARE(rig->haptics->count(HapticSink::Feedback::selectionClick), selections + 1);

        // A failed automatic connect shows while disconnected, but not while
        // this screen's own connect runs.
        QSignalSpy notices(state, &VpnScreenState::autoConnectNoticeChanged);
        const VpnFailure didNotStart = VpnFailure::plain(QStringLiteral("The VPN tunnel did not start"));
        rig->context->vpnState()->setAutoConnectFailure(didNotStart);
        QVERIFY(!notices.isEmpty());
        QVERIFY(state->autoConnectFailureShown());
        QCOMPARE(state->autoConnectFailureText(),
                 rig->context->l10n()->translate(QStringLiteral("vpn_connection_failed")));
        QCoro::Task<> connecting = state->handleConnectionToggle(VpnConnectionStatus::disconnected);
        QVERIFY(state->pendingConnect());
        rig->context->vpnState()->setAutoConnectFailure(didNotStart);
        QVERIFY(!state->autoConnectFailureShown());
        QCoro::waitFor(std::move(connecting));
        QCoro::waitFor(state->handleConnectionToggle(VpnConnectionStatus::connected));
        QCOMPARE(rig->service()->status(), VpnConnectionStatus::disconnected);
    }

    void blockedAccountShowsTheBanner()
    {
        auto rig = std::make_unique<Rig>(m_demo.baseUrl(), m_dataDir->path());
        QVERIFY(rig->signIn(kExpiredUser, kExpiredPassword));
        rig->start();
        VpnScreenState *state = rig->screen();
        QTRY_COMPARE(state->accountBlockedMessage(), QStringLiteral("accountExpiredMessage"));
        QCOMPARE(state->accountBlockedTitle(), QStringLiteral("accountExpiredTitle"));

        auto active = signedInRig(m_demo);
        QVERIFY(active);
        VpnScreenState *fine = active->screen();
        QTRY_VERIFY(active->context->userProfile()->hasProfile());
        QTest::qWait(50);
        QCOMPARE(fine->accountBlockedMessage(), QString());
    }
};

QTEST_MAIN(TestVpnScreenState)
#include "tst_vpnscreenstate.moc"
