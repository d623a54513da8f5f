#pragma once

// The API client against a small stand-in for the backend on loopback: the
// fixture both API client tests share.

#include "fakesecurestore.h"
#include "loopbackhttpserver.h"
#include "taskresult.h"

#include "services/apiexception.h"
#include "services/apiservice.h"
#include "settingspreferencesstore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

// Runs a call that must not fail and shows the failure's text when it does.
#define QVERIFY_SUCCEEDS(call)                                                                                         \
    do {                                                                                                               \
        const auto failure = QCoro::waitFor(capturedVoid(call));                                                       \
        QVERIFY2(!failure, failure ? qPrintable(failure->message) : "");                                               \
    } while (false)

// Generous limits for the ordinary cases, short ones for the time-out cases.
inline constexpr Corvane::ApiTimeouts kRelaxed{4000ms, 10000ms};
inline constexpr Corvane::ApiTimeouts kShort{300ms, 1000ms};

// Kept by the API client: the VPN controller clears the VPN's state.
inline const QStringList kVpnStateKeys = {QStringLiteral("vpn_auto_connect"), QStringLiteral("vpn_last_server")};

inline const QJsonObject kProfile{{QStringLiteral("id"), 7},
                                  {QStringLiteral("username"), QStringLiteral("alice")},
                                  {QStringLiteral("status"), QStringLiteral("active")}};

// A small stand-in for the backend: issues tokens, renews them and rejects
// anything else with 401.
struct Backend
{
    QSet<QByteArray> validTokens{"t1"};
    QString refreshToken = QStringLiteral("r1");
    bool refreshSucceeds = true;
    bool acceptIssuedTokens = true;
    // Sent as "expires_in" with a renewed token when set.
    std::optional<int> refreshExpiresIn;
    int issued = 1;

    HttpAnswer operator()(const HttpRequest &request)
    {
        if (request.path == QLatin1String("/auth/login")) {
            return HttpAnswer::json(200,
                                    {{QStringLiteral("token"), QStringLiteral("t1")},
                                     {QStringLiteral("refresh_token"), QStringLiteral("r1")},
                                     {QStringLiteral("expires_in"), 3600}});
        }
        if (request.path == QLatin1String("/auth/refresh")) {
            if (!refreshSucceeds || request.json().value(QStringLiteral("refreshToken")).toString() != refreshToken)
                return HttpAnswer::json(401, {{QStringLiteral("error"), QStringLiteral("refresh rejected")}});
            const QByteArray token = "t" + QByteArray::number(++issued);
            if (acceptIssuedTokens)
                validTokens.insert(token);
            QJsonObject answer{{QStringLiteral("token"), QString::fromLatin1(token)}};
            if (refreshExpiresIn)
                answer.insert(QStringLiteral("expires_in"), *refreshExpiresIn);
            return HttpAnswer::json(200, answer);
        }
        if (!validTokens.contains(request.bearer()))
            return HttpAnswer::json(401, {{QStringLiteral("error"), QStringLiteral("invalid token")}});
        return HttpAnswer::json(200, kProfile);
    }
};

// State and helpers of the API client tests; each test class calls setUp()
// from init() and tearDown() from cleanup().
class ApiServiceFixture : public QObject
{
protected:
    void setUp()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_prefs = std::make_unique<SettingsPreferencesStore>(m_dir->filePath(QStringLiteral("preferences.ini")));
        m_secure = std::make_unique<FakeSecureStore>();
        m_server = std::make_unique<LoopbackHttpServer>();
        QVERIFY(m_server->listen());
        m_backend = Backend();
        m_server->setHandler([this](const HttpRequest &request) { return m_backend(request); });
        m_expiredCalls = 0;
    }

    void tearDown()
    {
        m_api.reset();
        // Requests that ended with the client resume their waiters on the next
        // pass of the event loop; let them before the server goes.
        QTest::qWait(1);
        m_server.reset();
        m_secure.reset();
        m_prefs.reset();
        m_dir.reset();
    }

    void makeApi(Corvane::ApiTimeouts timeouts = kRelaxed, std::optional<QUrl> baseUrl = std::nullopt)
    {
        m_api = std::make_unique<Corvane::ApiService>(baseUrl.value_or(m_server->baseUrl()), m_prefs.get(),
                                                      m_secure.get(), nullptr, timeouts);
        connect(m_api.get(), &Corvane::ApiService::sessionExpired, this, [this] { ++m_expiredCalls; });
    }

    // Stores a sign-in the way an earlier run would have left it and loads it.
    void restoreSignIn(const QString &access = QStringLiteral("t1"), const QString &refresh = QStringLiteral("r1"))
    {
        m_secure->items.insert(QStringLiteral("auth_access_token"), access);
        m_secure->items.insert(QStringLiteral("auth_refresh_token"), refresh);
        if (!m_api)
            makeApi();
        QCoro::waitFor(m_api->init());
        QVERIFY(m_api->isLoggedIn());
    }

    Outcome<Corvane::UserProfile> profile() { return QCoro::waitFor(captured(m_api->getProfile())); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsPreferencesStore> m_prefs;
    std::unique_ptr<FakeSecureStore> m_secure;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<Corvane::ApiService> m_api;
    Backend m_backend;
    int m_expiredCalls = 0;
};
