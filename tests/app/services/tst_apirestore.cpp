// The stored sign-in loads behind the first frame: whatever reaches the API
// client while the keychain is still answering waits for that load, and
// nothing the user did meanwhile is undone by it.

#include "apiservicefixture.h"

using namespace Corvane;

Q_DECLARE_METATYPE(std::optional<QString>)

class ApiRestoreTest : public ApiServiceFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void callersShareOneLoad();
    void requestWaitsForTheStoredSignIn();
    void userActionWhileLoadingStands_data();
    void userActionWhileLoadingStands();
    void clientGoneWhileLoading();

private:
    // A stored sign-in behind a keychain that takes `delay` per read; the
    // load is not started.
    void storeSlowly(std::chrono::milliseconds delay, const QString &access = QStringLiteral("t1"))
    {
        m_secure->items.insert(QStringLiteral("auth_access_token"), access);
        m_secure->items.insert(QStringLiteral("auth_refresh_token"), QStringLiteral("r1"));
        m_secure->readDelay = delay;
        makeApi();
    }
};

void ApiRestoreTest::callersShareOneLoad()
{
    storeSlowly(100ms);
    QSignalSpy changed(m_api.get(), &ApiService::sessionChanged);
    // Each caller counts whether the load was complete when it resumed.
    int resumedRestored = 0;
    const auto load = [&]() -> QCoro::Task<> {
        co_await m_api->init();
        resumedRestored += m_api->isRestored() ? 1 : 0;
    };
    load();
    load();
    QVERIFY(!m_api->isRestored());
    QTRY_COMPARE(resumedRestored, 2);
    QCOMPARE(m_secure->operations,
             QStringList({QStringLiteral("read auth_access_token"), QStringLiteral("read auth_refresh_token")}));
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_api->isLoggedIn());
}

void ApiRestoreTest::requestWaitsForTheStoredSignIn()
{
    storeSlowly(150ms);
    m_api->init();
    // Sent at once it would go without a token and be refused locally.
    const auto outcome = profile();
    QVERIFY2(outcome.value, qPrintable(outcome.failure ? outcome.failure->message : QString()));
    QCOMPARE(outcome.value->username, QStringLiteral("alice"));
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().bearer(), QByteArray("t1"));
}

void ApiRestoreTest::userActionWhileLoadingStands_data()
{
    QTest::addColumn<bool>("signIn");
    QTest::addColumn<std::optional<QString>>("token");
    // The backend issues t1; the keychain holds an older sign-in.
    QTest::newRow("sign-in") << true << std::optional<QString>(QStringLiteral("t1"));
    QTest::newRow("sign-out") << false << std::optional<QString>();
}

void ApiRestoreTest::userActionWhileLoadingStands()
{
    QFETCH(bool, signIn);
    QFETCH(std::optional<QString>, token);
    storeSlowly(150ms, QStringLiteral("older"));
    m_api->init();
    if (signIn)
        QVERIFY_SUCCEEDS(m_api->login(QStringLiteral("alice"), QStringLiteral("secret")));
    else
        QVERIFY_SUCCEEDS(m_api->logout());
    // Whatever was still to come of the load has come.
    QCoro::waitFor(m_api->init());
    QCOMPARE(m_api->accessToken(), token);
    QCOMPARE(m_secure->items.value(QStringLiteral("auth_access_token")), token.value_or(QString()));
}

void ApiRestoreTest::clientGoneWhileLoading()
{
    storeSlowly(100ms);
    m_api->init();
    const auto pending = captured(m_api->getProfile());
    m_api.reset();
    const auto outcome = QCoro::waitFor(pending);
    QVERIFY(outcome.failure);
    QVERIFY(m_server->requests().isEmpty());
}

QTEST_GUILESS_MAIN(ApiRestoreTest)
#include "tst_apirestore.moc"
