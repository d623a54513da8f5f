#include "core/platform/pluginregistry.h"
#include "core/router/router.h"
#include "hostmessenger.h"
#include "loopbackhttpserver.h"
#include "memorystores.h"
#include "providers/appcontext.h"
#include "screens/splashnavigator.h"
#include "services/apiservice.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString kAccessTokenKey = QStringLiteral("auth_access_token");

// The composition root over a client whose stored sign-in is given; the
// backend is a loopback server that records whatever reaches it.
struct Fixture
{
    explicit Fixture(const std::optional<QString> &storedToken)
    {
        server.listen();
        if (storedToken)
            secureStore->m_values.insert(kAccessTokenKey, *storedToken);
        plugins.registerPlugin<PreferencesStore>(preferences);
        plugins.registerPlugin<SecureStore>(secureStore);
        api = std::make_unique<ApiService>(server.baseUrl(), preferences.get(), secureStore.get());
        QCoro::waitFor(api->init());
        AppConfig config;
        config.apiBaseUrl = server.baseUrl();
        config.dataDir = dataDir.path();
        context = std::make_unique<AppContext>(config, plugins, &messenger, api.get());
    }

    QString location() { return context->router()->location(); }

    LoopbackHttpServer server;
    QTemporaryDir dataDir;
    std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<MemorySecureStore> secureStore = std::make_shared<MemorySecureStore>();
    PluginRegistry plugins;
    HostMessenger messenger;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<AppContext> context;
};

} // namespace

// When and where the splash screen goes.
class TestSplashNavigator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void destination_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QString>("path");
        QTest::newRow("no token") << std::optional<QString>() << QStringLiteral("/login");
        QTest::newRow("empty token") << std::optional<QString>(QString()) << QStringLiteral("/login");
        QTest::newRow("token") << std::optional<QString>(QStringLiteral("t")) << QStringLiteral("/vpn");
    }

    void destination()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(QString, path);
        QCOMPARE(SplashNavigator::destinationFor(token), path);
    }

    void goesAfterTheDelay_data()
    {
        QTest::addColumn<std::optional<QString>>("storedToken");
        QTest::addColumn<QString>("path");
        QTest::newRow("signed out") << std::optional<QString>() << QStringLiteral("/login");
        // Never checked with the backend first: it may well be stale.
        QTest::newRow("stored sign-in") << std::optional<QString>(QStringLiteral("stale-but-stored"))
                                        << QStringLiteral("/vpn");
    }

    void goesAfterTheDelay()
    {
        QFETCH(std::optional<QString>, storedToken);
        QFETCH(QString, path);
        Fixture f(storedToken);
        QCOMPARE(f.location(), QStringLiteral("/splash"));
        QSignalSpy moves(f.context->router(), &Router::locationChanged);

        QElapsedTimer clock;
        clock.start();
        SplashNavigator navigator;
        navigator.setContext(f.context.get());
        QTRY_VERIFY_WITH_TIMEOUT(navigator.isDone(), 6000);
        QVERIFY2(clock.elapsed() >= SplashNavigator::delay.count() - 20, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(f.location(), path);
        // Replaced, not stacked on the splash page.
        QCOMPARE(f.context->router()->pages().size(), 1);
        QCOMPARE(moves.count(), 1);
        QVERIFY(f.server.requests().isEmpty());
    }

    void leavingEarlyGoesNowhere()
    {
        Fixture f(std::nullopt);
        auto navigator = std::make_unique<SplashNavigator>();
        navigator->setContext(f.context.get());
        QTest::qWait(1000);
        navigator.reset();
        QTest::qWait(int(SplashNavigator::delay.count()));
        QCOMPARE(f.location(), QStringLiteral("/splash"));
    }
};

QTEST_GUILESS_MAIN(TestSplashNavigator)
#include "tst_splashnavigator.moc"
