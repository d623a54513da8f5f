#include "fakesecurestore.h"
#include "loopbackhttpserver.h"

#include "providers/userpositionnotifier.h"
#include "services/apiservice.h"
#include "services/disconnectedvpnstatussource.h"
#include "settingspreferencesstore.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Corvane;

using namespace std::chrono_literals;

namespace {

// Stands in for the operating system's VPN, which this machine does not run.
class FakeVpnStatus final : public VpnStatusSource
{
public:
    VpnConnectionStatus current = VpnConnectionStatus::disconnected;
    std::optional<VpnConnectionStatus> afterRefresh;
    int refreshes = 0;

    VpnConnectionStatus status() const override { return current; }
    QCoro::Task<VpnConnectionStatus> refreshStatus() override
    {
        ++refreshes;
        if (afterRefresh)
            current = *afterRefresh;
        co_return current;
    }
};

const QJsonObject kParis{{QStringLiteral("country_code"), QStringLiteral("FR")},
                         {QStringLiteral("lat"), 48.85},
                         {QStringLiteral("lon"), 2.35}};

} // namespace

class UserPositionNotifierTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void cachedPositionComesFirst();
    void simultaneousCallsShareOneLookup();
    void noLookupThroughTheTunnel_data();
    void noLookupThroughTheTunnel();
    void noLookupWhenSignedOut();
    void failedLookupPausesRetries();
    void disposedHolderKeepsItsState();

private:
    void makeNotifier(UserPositionTimings timings = {});

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsPreferencesStore> m_prefs;
    std::unique_ptr<FakeSecureStore> m_secure;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<ApiService> m_api;
    std::unique_ptr<FakeVpnStatus> m_vpn;
    std::unique_ptr<UserPositionNotifier> m_notifier;
};

void UserPositionNotifierTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_prefs = std::make_unique<SettingsPreferencesStore>(m_dir->filePath(QStringLiteral("preferences.ini")));
    m_secure = std::make_unique<FakeSecureStore>();
    m_secure->items.insert(QStringLiteral("auth_access_token"), QStringLiteral("t1"));
    m_server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_server->listen());
    m_server->setHandler([](const HttpRequest &) { return HttpAnswer::json(200, kParis); });
    m_api = std::make_unique<ApiService>(m_server->baseUrl(), m_prefs.get(), m_secure.get());
    QCoro::waitFor(m_api->init());
    m_vpn = std::make_unique<FakeVpnStatus>();
}

void UserPositionNotifierTest::cleanup()
{
    m_notifier.reset();
    m_api.reset();
    m_server.reset();
    m_vpn.reset();
    m_secure.reset();
    m_prefs.reset();
    m_dir.reset();
}

void UserPositionNotifierTest::makeNotifier(UserPositionTimings timings)
{
    m_notifier = std::make_unique<UserPositionNotifier>(m_api.get(), m_prefs.get(), m_vpn.get(), nullptr, timings);
}

void UserPositionNotifierTest::cachedPositionComesFirst()
{
    m_prefs->setString(QStringLiteral("vpn_last_position"),
                       QStringLiteral(R"({"country_code":"DE","lat":52.52,"lon":13.4})"));
    makeNotifier();
    QSignalSpy changed(m_notifier.get(), &UserPositionNotifier::positionChanged);

    auto resolving = m_notifier->resolve();
    // The stored position is there before the lookup answers.
    QVERIFY(m_notifier->position());
    QCOMPARE(m_notifier->position()->countryCode, QStringLiteral("DE"));
    QCOMPARE(m_notifier->positionValue().toMap().value(QStringLiteral("country_code")), QVariant(QStringLiteral("DE")));

    const auto resolved = QCoro::waitFor(resolving);
    QVERIFY(resolved);
    QCOMPARE(resolved->countryCode, QStringLiteral("FR"));
    QCOMPARE(changed.count(), 2);
    const auto stored = QJsonDocument::fromJson(m_prefs->getString(QStringLiteral("vpn_last_position"))->toUtf8());
    QCOMPARE(stored.object().value(QStringLiteral("country_code")), QJsonValue(QStringLiteral("FR")));
    QCOMPARE(m_server->requests().value(0).headers.value("authorization"), QByteArray("Bearer t1"));

    // One answer per run: later calls make no request.
    QCOMPARE(QCoro::waitFor(m_notifier->resolve())->countryCode, QStringLiteral("FR"));
    QCOMPARE(m_server->count(QStringLiteral("/vpn/geoip")), 1);
}

void UserPositionNotifierTest::simultaneousCallsShareOneLookup()
{
    m_server->setHandler([](const HttpRequest &) { return HttpAnswer::hold(); });
    makeNotifier();

    auto first = m_notifier->resolve();
    auto second = m_notifier->resolve();
    QTRY_COMPARE(m_server->heldCount(), 1);
    m_server->answerHeld(HttpAnswer::json(200, kParis));

    QCOMPARE(QCoro::waitFor(first)->countryCode, QStringLiteral("FR"));
    QCOMPARE(QCoro::waitFor(second)->countryCode, QStringLiteral("FR"));
    QCOMPARE(m_server->count(QStringLiteral("/vpn/geoip")), 1);
}

void UserPositionNotifierTest::noLookupThroughTheTunnel_data()
{
    QTest::addColumn<VpnConnectionStatus>("status");
    QTest::addColumn<std::optional<VpnConnectionStatus>>("afterRefresh");
    QTest::addColumn<int>("expectedRefreshes");

    QTest::newRow("connected") << VpnConnectionStatus::connected << std::optional<VpnConnectionStatus>() << 0;
    QTest::newRow("connecting") << VpnConnectionStatus::connecting << std::optional<VpnConnectionStatus>() << 0;
    QTest::newRow("found connected on refresh")
        << VpnConnectionStatus::disconnected << std::optional<VpnConnectionStatus>(VpnConnectionStatus::connected) << 1;
}

void UserPositionNotifierTest::noLookupThroughTheTunnel()
{
    QFETCH(VpnConnectionStatus, status);
    QFETCH(std::optional<VpnConnectionStatus>, afterRefresh);
    QFETCH(int, expectedRefreshes);
    m_vpn->current = status;
    m_vpn->afterRefresh = afterRefresh;
    m_prefs->setString(QStringLiteral("vpn_last_position"), QStringLiteral(R"({"country_code":"DE"})"));
    makeNotifier();

    const auto resolved = QCoro::waitFor(m_notifier->resolve());
    QVERIFY(resolved);
    QCOMPARE(resolved->countryCode, QStringLiteral("DE"));
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(m_vpn->refreshes, expectedRefreshes);
}

void UserPositionNotifierTest::noLookupWhenSignedOut()
{
    QCoro::waitFor(m_api->logout());
    makeNotifier();
    QCOMPARE(QCoro::waitFor(m_notifier->resolve()), std::nullopt);
    QVERIFY(m_server->requests().isEmpty());

    // The stand-in status source lets a signed-in lookup through.
    m_notifier.reset();
    DisconnectedVpnStatusSource standIn;
    m_secure->items.insert(QStringLiteral("auth_access_token"), QStringLiteral("t1"));
    m_api = std::make_unique<ApiService>(m_server->baseUrl(), m_prefs.get(), m_secure.get());
    QCoro::waitFor(m_api->init());
    UserPositionNotifier notifier(m_api.get(), m_prefs.get(), &standIn);
    QCOMPARE(QCoro::waitFor(notifier.resolve())->countryCode, QStringLiteral("FR"));
}

void UserPositionNotifierTest::failedLookupPausesRetries()
{
    // The first lookup never answers and runs into its own time limit.
    m_server->setHandler([](const HttpRequest &) { return HttpAnswer::hold(); });
    makeNotifier({1500ms, 200ms});

    QCOMPARE(QCoro::waitFor(m_notifier->resolve()), std::nullopt);
    QCOMPARE(m_server->count(QStringLiteral("/vpn/geoip")), 1);
    QTRY_COMPARE(m_server->heldCount(), 0);

    // Within the pause nothing is sent.
    m_server->setHandler([](const HttpRequest &) { return HttpAnswer::json(500, {}); });
    QCOMPARE(QCoro::waitFor(m_notifier->resolve()), std::nullopt);
    QCOMPARE(m_server->count(QStringLiteral("/vpn/geoip")), 1);

    // After it, another try; a server error counts as a failure too.
    QTest::qWait(1600);
    QCOMPARE(QCoro::waitFor(m_notifier->resolve()), std::nullopt);
    QCOMPARE(m_server->count(QStringLiteral("/vpn/geoip")), 2);

    m_server->setHandler([](const HttpRequest &) { return HttpAnswer::json(200, kParis); });
    QTest::qWait(1600);
    QCOMPARE(QCoro::waitFor(m_notifier->resolve())->countryCode, QStringLiteral("FR"));
    QCOMPARE(m_server->count(QStringLiteral("/vpn/geoip")), 3);
}

void UserPositionNotifierTest::disposedHolderKeepsItsState()
{
    m_server->setHandler([](const HttpRequest &) { return HttpAnswer::hold(); });
    makeNotifier();
    QSignalSpy changed(m_notifier.get(), &UserPositionNotifier::positionChanged);

    auto resolving = m_notifier->resolve();
    QTRY_COMPARE(m_server->heldCount(), 1);
    m_notifier->dispose();
    m_server->answerHeld(HttpAnswer::json(200, kParis));

    QCOMPARE(QCoro::waitFor(resolving), std::nullopt);
    QCOMPARE(m_notifier->position(), std::nullopt);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!m_prefs->contains(QStringLiteral("vpn_last_position")));
}

QTEST_GUILESS_MAIN(UserPositionNotifierTest)
#include "tst_userpositionnotifier.moc"
