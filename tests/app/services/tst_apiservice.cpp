// The API client: the stored sign-in, requests and their messages, and the
// session: refreshes, 401s, expiry and sign-out.

#include "apiservicefixture.h"

using namespace Corvane;

class ApiServiceTest : public ApiServiceFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void initMovesPreferenceCopyIntoSecureStore();
    void initFallsBackToPreferencesWhenSecureStoreFails();
    void secureWriteFailureKeepsSignInInPreferences();
    void signInStoredNowhereIsReported();
    void loginStoresExpiry_data();
    void loginStoresExpiry();
    void loginFailureMessages_data();
    void loginFailureMessages();
    void requestWithoutTokenIsNotSent();
    void requestBodiesAndHeaders_data();
    void requestBodiesAndHeaders();
    void simultaneous401sShareOneRefresh();
    void tokenRenewedByAnotherRequestIsReused();
    void unauthorizedResendExpiresSession();
    void unauthorizedAfterSessionClearedDoesNotNotifyAgain();
    void refreshWithoutNewRefreshTokenKeepsOld();
    void tokenNearExpiryIsRenewedFirst();
    void logoutClearsTheSignInOnly();
    void refreshThatDoesNotGetThroughKeepsTheSession_data();
    void refreshThatDoesNotGetThroughKeepsTheSession();
    void refreshKeepsTheExpiryItIsGiven();
    void signOutWinsOverARefreshInFlight();
    void callerLimitBoundsTheWaitForARefresh();
};

void ApiServiceTest::initMovesPreferenceCopyIntoSecureStore()
{
    m_secure->items.insert(QStringLiteral("auth_access_token"), QStringLiteral("secure-access"));
    m_secure->items.insert(QStringLiteral("auth_refresh_token"), QStringLiteral("secure-refresh"));
    m_prefs->setString(QStringLiteral("auth_access_token"), QStringLiteral("pref-access"));
    makeApi();
    QSignalSpy changed(m_api.get(), &ApiService::sessionChanged);

    QCoro::waitFor(m_api->init());

    QCOMPARE(m_api->accessToken(), QStringLiteral("pref-access"));
    QCOMPARE(m_secure->items.value(QStringLiteral("auth_access_token")), QStringLiteral("pref-access"));
    QCOMPARE(m_secure->items.value(QStringLiteral("auth_refresh_token")), QStringLiteral("secure-refresh"));
    QVERIFY(!m_prefs->contains(QStringLiteral("auth_access_token")));
    QVERIFY(!m_prefs->contains(QStringLiteral("auth_refresh_token")));
    QCOMPARE(changed.count(), 1);

    // Idempotent: the second call touches nothing.
    const qsizetype operations = m_secure->operations.size();
    QCoro::waitFor(m_api->init());
    QCOMPARE(m_secure->operations.size(), operations);
}

void ApiServiceTest::initFallsBackToPreferencesWhenSecureStoreFails()
{
    m_secure->failEverything();
    m_prefs->setString(QStringLiteral("auth_access_token"), QStringLiteral("t1"));
    m_prefs->setString(QStringLiteral("auth_refresh_token"), QStringLiteral("r1"));
    const qint64 expiresAt = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
    m_prefs->setInt(QStringLiteral("auth_access_expires_at"), expiresAt);
    makeApi();

    QCoro::waitFor(m_api->init());
    QCOMPARE(m_api->accessToken(), QStringLiteral("t1"));
    QCOMPARE(m_prefs->getString(QStringLiteral("auth_access_token")), QStringLiteral("t1"));

    // Later writes go to the preferences too, without asking the keychain again.
    m_secure->operations.clear();
    QVERIFY(QCoro::waitFor(m_api->refreshTokenCall()));
    QCOMPARE(m_prefs->getString(QStringLiteral("auth_access_token")), QStringLiteral("t2"));
    QCOMPARE(m_prefs->getString(QStringLiteral("auth_refresh_token")), QStringLiteral("r1"));
    QVERIFY(m_secure->operations.isEmpty());
    QVERIFY(m_secure->items.isEmpty());

    // The file holding the fallback copy is the owner's alone.
    QCOMPARE(QFile::permissions(m_prefs->fileName()) & 0x0077, QFile::Permissions());
}

void ApiServiceTest::secureWriteFailureKeepsSignInInPreferences()
{
    m_secure->failWrites = true;
    makeApi();
    QCoro::waitFor(m_api->init());

    QVERIFY_SUCCEEDS(m_api->login(QStringLiteral("alice"), QStringLiteral("pw")));
    QCOMPARE(m_prefs->getString(QStringLiteral("auth_access_token")), QStringLiteral("t1"));
    QCOMPARE(m_prefs->getString(QStringLiteral("auth_refresh_token")), QStringLiteral("r1"));
    QVERIFY(m_secure->items.isEmpty());
    QVERIFY(m_api->signInKept());
}

void ApiServiceTest::signInStoredNowhereIsReported()
{
    m_secure->failWrites = true;
    makeApi();
    QCoro::waitFor(m_api->init());
    // The data folder is gone: the preferences cannot be written either.
    QVERIFY(m_dir->remove());
    QSignalSpy kept(m_api.get(), &ApiService::signInKeptChanged);

    QVERIFY_SUCCEEDS(m_api->login(QStringLiteral("alice"), QStringLiteral("pw")));
    QVERIFY(m_api->isLoggedIn()); // for this run
    QVERIFY(!m_api->signInKept());
    QCOMPARE(kept.count(), 1);

    QCoro::waitFor(m_api->logout());
    QVERIFY(m_api->signInKept());
}

void ApiServiceTest::loginStoresExpiry_data()
{
    QTest::addColumn<QJsonValue>("expiresIn");
    QTest::addColumn<qint64>("expectedSeconds"); // -1: no expiry stored

    QTest::newRow("number") << QJsonValue(3600) << qint64(3600);
    QTest::newRow("fraction is truncated") << QJsonValue(3600.7) << qint64(3600);
    QTest::newRow("numeric text") << QJsonValue(QStringLiteral("3600")) << qint64(3600);
    QTest::newRow("zero") << QJsonValue(0) << qint64(-1);
    QTest::newRow("negative") << QJsonValue(-20) << qint64(-1);
    QTest::newRow("unparsable text") << QJsonValue(QStringLiteral("abc")) << qint64(-1);
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << qint64(-1);
}

void ApiServiceTest::loginStoresExpiry()
{
    QFETCH(QJsonValue, expiresIn);
    QFETCH(qint64, expectedSeconds);
    // A stale expiry from before must not survive a sign-in without one.
    m_prefs->setInt(QStringLiteral("auth_access_expires_at"), 1);
    m_server->setHandler([expiresIn](const HttpRequest &request) {
        const QJsonObject body = request.json();
        if (body.value(QStringLiteral("username")) != QLatin1String("alice")
            || body.value(QStringLiteral("password")) != QLatin1String(" pw "))
            return HttpAnswer::json(400, {});
        return HttpAnswer::json(200,
                                {{QStringLiteral("token"), QStringLiteral("t1")},
                                 {QStringLiteral("refresh_token"), QStringLiteral("r1")},
                                 {QStringLiteral("expires_in"), expiresIn}});
    });
    makeApi();
    QCoro::waitFor(m_api->init());
    QSignalSpy changed(m_api.get(), &ApiService::sessionChanged);

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY_SUCCEEDS(m_api->login(QStringLiteral("alice"), QStringLiteral(" pw ")));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    QVERIFY(m_api->isLoggedIn());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_secure->items.value(QStringLiteral("auth_access_token")), QStringLiteral("t1"));
    QCOMPARE(m_secure->items.value(QStringLiteral("auth_refresh_token")), QStringLiteral("r1"));
    QVERIFY(!m_prefs->contains(QStringLiteral("auth_access_token")));
    const auto stored = m_prefs->getInt(QStringLiteral("auth_access_expires_at"));
    if (expectedSeconds < 0) {
        QVERIFY(!stored);
    } else {
        QVERIFY(stored);
        QVERIFY(*stored >= before + expectedSeconds * 1000);
        QVERIFY(*stored <= after + expectedSeconds * 1000);
    }
    // The login request carries no bearer token.
    QVERIFY(!m_server->requestsTo(QStringLiteral("/auth/login")).value(0).headers.contains("authorization"));
}

void ApiServiceTest::loginFailureMessages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("expectedStatus"); // -1: none

    QTest::newRow("2xx without token") << 200 << QByteArray(R"({"refresh_token":"r1"})")
                                       << "Sign-in failed: the server did not return a session." << -1;
    QTest::newRow("2xx with empty token")
        << 201 << QByteArray(R"({"token":""})") << "Sign-in failed: the server did not return a session." << -1;
    QTest::newRow("server text") << 401 << QByteArray(R"({"error":"  Wrong password  "})") << "Wrong password" << 401;
    QTest::newRow("blank server text") << 401 << QByteArray(R"({"error":"   "})") << "Sign-in failed (HTTP 401)."
                                       << 401;
    QTest::newRow("not json") << 502 << QByteArray("<html>bad gateway</html>") << "Sign-in failed (HTTP 502)." << 502;
}

void ApiServiceTest::loginFailureMessages()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(int, expectedStatus);
    m_server->setHandler([&](const HttpRequest &) { return HttpAnswer::raw(status, body); });
    makeApi();
    QCoro::waitFor(m_api->init());

    const auto failure = QCoro::waitFor(capturedVoid(m_api->login(QStringLiteral("alice"), QStringLiteral("pw"))));
    QVERIFY(failure);
    QVERIFY(failure->isApiException);
    QCOMPARE(failure->message, message);
    QCOMPARE(failure->status, expectedStatus < 0 ? std::nullopt : std::optional<int>(expectedStatus));
    QVERIFY(!m_api->isLoggedIn());
    QCOMPARE(m_expiredCalls, 0);
}

void ApiServiceTest::requestWithoutTokenIsNotSent()
{
    makeApi();
    QCoro::waitFor(m_api->init());

    const auto outcome = profile();
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->message, QStringLiteral("Please sign in first."));
    QCOMPARE(outcome.failure->status, std::optional<int>(401));
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(m_expiredCalls, 0);
}

void ApiServiceTest::requestBodiesAndHeaders_data()
{
    QTest::addColumn<QString>("serverId");
    QTest::addColumn<QJsonValue>("sentId");

    QTest::newRow("decimal") << QStringLiteral("42") << QJsonValue(42);
    QTest::newRow("negative") << QStringLiteral("-3") << QJsonValue(-3);
    QTest::newRow("letters") << QStringLiteral("a1") << QJsonValue(QStringLiteral("a1"));
    QTest::newRow("decimal point") << QStringLiteral("4.2") << QJsonValue(QStringLiteral("4.2"));
    QTest::newRow("padded") << QStringLiteral(" 42") << QJsonValue(QStringLiteral(" 42"));
    QTest::newRow("empty") << QString() << QJsonValue(QString());
}

void ApiServiceTest::requestBodiesAndHeaders()
{
    QFETCH(QString, serverId);
    QFETCH(QJsonValue, sentId);
    m_server->setHandler([](const HttpRequest &request) {
        if (request.path == QLatin1String("/vpn/wg/connect")) {
            return HttpAnswer::raw(200, R"({"interface":{"address":"10.8.0.2/32"},
                                            "peer":{"public_key":"cGVlcg==","endpoint":"127.0.0.1:51820"}})");
        }
        return HttpAnswer::json(200, {});
    });
    restoreSignIn();

    QVERIFY(QCoro::waitFor(captured(m_api->wgConnect(QString(), QStringLiteral("dev-1"), QString(),
                                                     QStringLiteral("pub"), serverId)))
                .value);
    QVERIFY_SUCCEEDS(m_api->wgDisconnect(QStringLiteral("pub"), serverId));
    QVERIFY(QCoro::waitFor(captured(m_api->vpnConnect(serverId, QStringLiteral("desktop"), QStringLiteral("no_key"))))
                .value);
    QVERIFY_SUCCEEDS(m_api->vpnDisconnect());

    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 4);
    for (const HttpRequest &request : requests) {
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer t1"));
    }
    const QJsonObject connect = requests[0].json();
    QCOMPARE(connect.value(QStringLiteral("server_id")), sentId);
    QCOMPARE(connect.value(QStringLiteral("public_key")), QJsonValue(QStringLiteral("pub")));
    QCOMPARE(connect.value(QStringLiteral("device_id")), QJsonValue(QStringLiteral("dev-1")));
    QVERIFY(!connect.contains(QStringLiteral("device_name")));
    QVERIFY(!connect.contains(QStringLiteral("client")));
    QCOMPARE(
        requests[1].json(),
        (QJsonObject{{QStringLiteral("server_id"), sentId}, {QStringLiteral("public_key"), QStringLiteral("pub")}}));
    QCOMPARE(requests[2].json(),
             (QJsonObject{{QStringLiteral("server_id"), sentId},
                          {QStringLiteral("protocol"), QStringLiteral("openvpn")},
                          {QStringLiteral("wg_skip"), QStringLiteral("no_key")},
                          {QStringLiteral("client"), QStringLiteral("desktop")}}));
    QCOMPARE(requests[3].body, QByteArray("{}"));
    // The id text itself travels unchanged: "42" as 42, not 42.0.
    if (sentId.isDouble())
        QVERIFY(requests[1].body.contains("\"server_id\":" + serverId.toUtf8()));
}

void ApiServiceTest::simultaneous401sShareOneRefresh()
{
    m_backend.validTokens = {"t2"}; // the stored t1 has expired on the server
    restoreSignIn();

    std::vector<QCoro::Task<Outcome<UserProfile>>> calls;
    for (int i = 0; i < 10; ++i)
        calls.push_back(captured(m_api->getProfile()));
    for (auto &call : calls) {
        const auto outcome = QCoro::waitFor(call);
        QVERIFY2(outcome.value, qPrintable(outcome.failure ? outcome.failure->message : QString()));
        QCOMPARE(outcome.value->username, QStringLiteral("alice"));
    }

    QCOMPARE(m_server->count(QStringLiteral("/auth/refresh")), 1);
    int withOld = 0;
    int withNew = 0;
    for (const HttpRequest &request : m_server->requestsTo(QStringLiteral("/user/profile")))
        (request.bearer() == "t1" ? withOld : withNew) += 1;
    QCOMPARE(withOld, 10);
    QCOMPARE(withNew, 10);
    QCOMPARE(m_secure->items.value(QStringLiteral("auth_access_token")), QStringLiteral("t2"));
    QCOMPARE(m_expiredCalls, 0);
}

void ApiServiceTest::tokenRenewedByAnotherRequestIsReused()
{
    m_backend.validTokens = {"t2"};
    // The profile request is held until the other request has renewed the token.
    m_server->setHandler([this](const HttpRequest &request) {
        if (request.path == QLatin1String("/user/profile") && request.bearer() == "t1")
            return HttpAnswer::hold();
        return m_backend(request);
    });
    restoreSignIn();

    auto slow = captured(m_api->getProfile());
    QTRY_COMPARE(m_server->heldCount(), 1);
    const auto fast = QCoro::waitFor(captured(m_api->vpnServers()));
    QVERIFY(fast.value);
    QCOMPARE(m_api->accessToken(), QStringLiteral("t2"));

    m_server->answerHeld(HttpAnswer::json(401, {}));
    const auto outcome = QCoro::waitFor(slow);
    QVERIFY(outcome.value);
    QCOMPARE(m_server->count(QStringLiteral("/auth/refresh")), 1);
    const auto profileRequests = m_server->requestsTo(QStringLiteral("/user/profile"));
    QCOMPARE(profileRequests.size(), 2);
    QCOMPARE(profileRequests[1].bearer(), QByteArray("t2"));
}

void ApiServiceTest::unauthorizedResendExpiresSession()
{
    // The refresh works but the backend still rejects the new token.
    m_backend.validTokens.clear();
    m_backend.acceptIssuedTokens = false;
    for (const QString &key : kVpnStateKeys)
        m_prefs->setString(key, QStringLiteral("x"));
    m_prefs->setString(QStringLiteral("settings_theme"), QStringLiteral("dark"));
    restoreSignIn();
    QSignalSpy changed(m_api.get(), &ApiService::sessionChanged);

    const auto outcome = profile();
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->message, QStringLiteral("Session expired. Please sign in again."));
    QCOMPARE(outcome.failure->status, std::optional<int>(401));
    QCOMPARE(m_expiredCalls, 1);
    QVERIFY(!m_api->isLoggedIn());
    QVERIFY(changed.count() >= 2); // renewed, then cleared
    QCOMPARE(m_server->count(QStringLiteral("/auth/refresh")), 1);
    QCOMPARE(m_server->count(QStringLiteral("/user/profile")), 2);

    // Storage is cleaned up behind the cleared fields; the VPN's own state
    // is cleared by the VPN controller when the session ends.
    QTRY_VERIFY(m_secure->items.isEmpty());
    for (const QString &key : kVpnStateKeys)
        QVERIFY2(m_prefs->contains(key), qPrintable(key));
    QVERIFY(m_prefs->contains(QStringLiteral("settings_theme")));

    // Signed out now: nothing is sent any more.
    QCOMPARE(profile().failure->message, QStringLiteral("Please sign in first."));
    QCOMPARE(m_server->count(QStringLiteral("/user/profile")), 2);
}

void ApiServiceTest::unauthorizedAfterSessionClearedDoesNotNotifyAgain()
{
    m_backend.validTokens.clear();
    m_backend.refreshSucceeds = false;
    m_server->setHandler([this](const HttpRequest &request) {
        if (request.path == QLatin1String("/vpn/servers"))
            return HttpAnswer::hold();
        return m_backend(request);
    });
    restoreSignIn();

    auto late = captured(m_api->vpnServers());
    QTRY_COMPARE(m_server->heldCount(), 1);
    const auto first = profile();
    QCOMPARE(first.failure->message, QStringLiteral("Session expired. Please sign in again."));
    QCOMPARE(m_expiredCalls, 1);
    // A failed refresh leaves the tokens to the 401 that follows it.
    QCOMPARE(m_server->count(QStringLiteral("/auth/refresh")), 1);

    m_server->answerHeld(HttpAnswer::json(401, {}));
    const auto second = QCoro::waitFor(late);
    QVERIFY(second.failure);
    QCOMPARE(second.failure->message, QStringLiteral("Session expired. Please sign in again."));
    QCOMPARE(second.failure->status, std::optional<int>(401));
    QCOMPARE(m_expiredCalls, 1);
    QCOMPARE(m_server->count(QStringLiteral("/auth/refresh")), 1);
}

void ApiServiceTest::refreshWithoutNewRefreshTokenKeepsOld()
{
    m_prefs->setInt(QStringLiteral("auth_access_expires_at"), QDateTime::currentMSecsSinceEpoch() + 3600 * 1000);
    restoreSignIn();

    QCOMPARE(QCoro::waitFor(m_api->refreshedAccessToken()), QStringLiteral("t2"));
    QCOMPARE(m_secure->items.value(QStringLiteral("auth_refresh_token")), QStringLiteral("r1"));
    // A renewed token has no known lifetime.
    QVERIFY(!m_prefs->contains(QStringLiteral("auth_access_expires_at")));

    // The kept refresh token still works for the next renewal.
    QCOMPARE(QCoro::waitFor(m_api->refreshedAccessToken()), QStringLiteral("t3"));
    const auto refreshes = m_server->requestsTo(QStringLiteral("/auth/refresh"));
    QCOMPARE(refreshes.size(), 2);
    QCOMPARE(refreshes[1].json().value(QStringLiteral("refreshToken")), QJsonValue(QStringLiteral("r1")));
    QVERIFY(!refreshes[1].headers.contains("authorization"));

    // A rejected refresh returns nothing and keeps the sign-in.
    m_backend.refreshSucceeds = false;
    QCOMPARE(QCoro::waitFor(m_api->refreshedAccessToken()), std::nullopt);
    QCOMPARE(m_api->accessToken(), QStringLiteral("t3"));
    QCOMPARE(m_secure->items.value(QStringLiteral("auth_access_token")), QStringLiteral("t3"));
}

void ApiServiceTest::tokenNearExpiryIsRenewedFirst()
{
    m_prefs->setInt(QStringLiteral("auth_access_expires_at"), QDateTime::currentMSecsSinceEpoch() + 10 * 1000);
    restoreSignIn();

    QVERIFY(profile().value);
    QCOMPARE(m_server->count(QStringLiteral("/auth/refresh")), 1);
    const auto profileRequests = m_server->requestsTo(QStringLiteral("/user/profile"));
    QCOMPARE(profileRequests.size(), 1);
    QCOMPARE(profileRequests[0].bearer(), QByteArray("t2"));
}

void ApiServiceTest::logoutClearsTheSignInOnly()
{
    for (const QString &key : kVpnStateKeys)
        m_prefs->setBool(key, true);
    m_prefs->setInt(QStringLiteral("auth_access_expires_at"), QDateTime::currentMSecsSinceEpoch() + 3600 * 1000);
    m_prefs->setString(QStringLiteral("vpn_last_position"), QStringLiteral("{}"));
    restoreSignIn();

    QCoro::waitFor(m_api->logout());
    QVERIFY(!m_api->isLoggedIn());
    QCOMPARE(m_api->accessToken(), std::nullopt);
    QVERIFY(m_secure->items.isEmpty());
    QVERIFY(!m_prefs->contains(QStringLiteral("auth_access_expires_at")));
    // The VPN's own state is the VPN controller's to clear.
    for (const QString &key : kVpnStateKeys)
        QVERIFY2(m_prefs->contains(key), qPrintable(key));
    QVERIFY(m_prefs->contains(QStringLiteral("vpn_last_position")));
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(m_expiredCalls, 0);
}

void ApiServiceTest::refreshThatDoesNotGetThroughKeepsTheSession_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    const QString networkError = QStringLiteral("Network error. Please check your connection.");
    QTest::newRow("cut by a connection reset") << "reset" << networkError;
    QTest::newRow("connection dropped") << "close"
                                        << "No internet connection. Please check your network.";
    QTest::newRow("server error") << "503"
                                  << "Server error. Please try again later.";
    QTest::newRow("unreadable answer") << "garbage"
                                       << "Server error. Please try again later.";
}

// Only the backend refusing the refresh token ends the session; a refresh
// that never got an answer keeps the tokens and reports the network.

void ApiServiceTest::refreshThatDoesNotGetThroughKeepsTheSession()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    m_server->setHandler([this, how](const HttpRequest &request) {
        if (request.path == QLatin1String("/auth/refresh")) {
            if (how == QLatin1String("reset"))
                return HttpAnswer::hold();
            if (how == QLatin1String("close"))
                return HttpAnswer::close();
            if (how == QLatin1String("garbage"))
                return HttpAnswer::raw(200, "<html>");
            return HttpAnswer::json(503, {});
        }
        return m_backend(request);
    });
    restoreSignIn(QStringLiteral("stale"));

    auto pending = captured(m_api->getProfile());
    if (how == QLatin1String("reset")) {
        QTRY_COMPARE(m_server->heldCount(), 1);
        m_api->resetConnections();
    }
    const auto outcome = QCoro::waitFor(pending);
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->message, message);
    QVERIFY(m_api->isLoggedIn());
    QCOMPARE(m_expiredCalls, 0);
    QCOMPARE(m_secure->items.value(QStringLiteral("auth_access_token")), QStringLiteral("stale"));
    QCOMPARE(m_secure->items.value(QStringLiteral("auth_refresh_token")), QStringLiteral("r1"));

    // Once the backend answers again, the same sign-in renews and works.
    m_server->setHandler([this](const HttpRequest &request) { return m_backend(request); });
    QVERIFY(profile().value);
}

void ApiServiceTest::refreshKeepsTheExpiryItIsGiven()
{
    m_backend.refreshExpiresIn = 3600;
    restoreSignIn(QStringLiteral("stale"));

    QVERIFY(profile().value);
    const auto expiresAt = m_prefs->getInt(QStringLiteral("auth_access_expires_at"));
    QVERIFY(expiresAt);
    const qint64 ahead = *expiresAt - QDateTime::currentMSecsSinceEpoch();
    QVERIFY2(ahead > 3500 * 1000 && ahead <= 3600 * 1000, qPrintable(QString::number(ahead)));
}

void ApiServiceTest::signOutWinsOverARefreshInFlight()
{
    m_server->setHandler([this](const HttpRequest &request) {
        if (request.path == QLatin1String("/auth/refresh"))
            return HttpAnswer::hold();
        return m_backend(request);
    });
    restoreSignIn(QStringLiteral("stale"));

    auto pending = captured(m_api->getProfile());
    QTRY_COMPARE(m_server->heldCount(), 1);
    QCoro::waitFor(m_api->logout());
    m_server->answerHeld(HttpAnswer::json(
        200,
        {{QStringLiteral("token"), QStringLiteral("t9")}, {QStringLiteral("refreshToken"), QStringLiteral("r9")}}));
    const auto outcome = QCoro::waitFor(pending);
    QVERIFY(outcome.failure);

    QVERIFY(!m_api->isLoggedIn());
    QVERIFY(m_secure->items.isEmpty());
    QVERIFY(!m_prefs->contains(QStringLiteral("auth_access_token")));
    QVERIFY(!m_prefs->contains(QStringLiteral("auth_refresh_token")));
}

// A caller's own limit (the position lookup's) also bounds its wait for a
// token refresh it needs first.

void ApiServiceTest::callerLimitBoundsTheWaitForARefresh()
{
    m_server->setHandler([this](const HttpRequest &request) {
        if (request.path == QLatin1String("/auth/refresh"))
            return HttpAnswer::hold();
        return m_backend(request);
    });
    restoreSignIn(QStringLiteral("stale"));

    QElapsedTimer clock;
    clock.start();
    const auto outcome = QCoro::waitFor(captured(m_api->geoip(300ms)));
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->message, QStringLiteral("Connection timed out. Please try again."));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(m_api->isLoggedIn());
}

QTEST_GUILESS_MAIN(ApiServiceTest)
#include "tst_apiservice.moc"
