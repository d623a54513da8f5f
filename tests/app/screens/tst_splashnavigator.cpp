#include "core/router/router.h"
#include "fakesecurestore.h"
#include "loopbackhttpserver.h"
#include "memorystores.h"
#include "screens/splashnavigator.h"
#include "services/apiservice.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace Corvane;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString kAccessTokenKey = QStringLiteral("auth_access_token");

// A client whose stored sign-in is given and the router it guards; the
// backend is a loopback server that records whatever reaches it.
struct Fixture
{
    // The stored sign-in is loaded before the test goes on, unless the
    // keychain takes `keychainDelay` per read: then it is loading still.
    explicit Fixture(const std::optional<QString> &storedToken,
                     std::chrono::milliseconds keychainDelay = std::chrono::milliseconds(0))
    {
        server.listen();
        if (storedToken)
            secureStore.items.insert(kAccessTokenKey, *storedToken);
        secureStore.readDelay = keychainDelay;
        api = std::make_unique<ApiService>(server.baseUrl(), &preferences, &secureStore);
        if (keychainDelay.count() == 0)
            QCoro::waitFor(api->init());
        else
            api->init(); // goes on by itself
        router = std::make_unique<Router>([api = api.get()] { return api->isLoggedIn(); });
    }

    // Hands in what the splash page would.
    void wire(SplashNavigator &navigator)
    {
        navigator.setApi(api.get());
        navigator.setRouter(router.get());
    }

    QString location() { return router->location(); }

    LoopbackHttpServer server;
    MemoryPreferencesStore preferences;
    FakeSecureStore secureStore;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<Router> router;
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
        QSignalSpy moves(f.router.get(), &Router::locationChanged);

        QElapsedTimer clock;
        clock.start();
        SplashNavigator navigator;
        f.wire(navigator);
        QTRY_VERIFY_WITH_TIMEOUT(navigator.isDone(), 6000);
        QVERIFY2(clock.elapsed() >= SplashNavigator::delay.count() - 20, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(f.location(), path);
        // Replaced, not stacked on the splash page.
        QCOMPARE(f.router->pages().size(), 1);
        QCOMPARE(moves.count(), 1);
        QVERIFY(f.server.requests().isEmpty());
    }

    // A keychain that answers after the splash's delay (an unlock prompt):
    // the splash waits for the stored sign-in rather than sending a signed-in
    // user to the sign-in screen.
    void waitsForAStoredSignInStillLoading()
    {
        Fixture f(QStringLiteral("stored"), SplashNavigator::delay / 2 + std::chrono::milliseconds(500));
        SplashNavigator navigator;
        f.wire(navigator);
        QTest::qWait(int(SplashNavigator::delay.count()) + 200);
        QVERIFY(!f.api->isRestored());
        QVERIFY(!navigator.isDone());
        QCOMPARE(f.location(), QStringLiteral("/splash"));

        QTRY_VERIFY_WITH_TIMEOUT(navigator.isDone(), 5000);
        QCOMPARE(f.location(), QStringLiteral("/vpn"));
        QCOMPARE(f.router->pages().size(), 1);
    }

    void leavingEarlyGoesNowhere()
    {
        Fixture f(std::nullopt);
        auto navigator = std::make_unique<SplashNavigator>();
        f.wire(*navigator);
        QTest::qWait(1000);
        navigator.reset();
        QTest::qWait(int(SplashNavigator::delay.count()));
        QCOMPARE(f.location(), QStringLiteral("/splash"));
    }
};

QTEST_GUILESS_MAIN(TestSplashNavigator)
#include "tst_splashnavigator.moc"
