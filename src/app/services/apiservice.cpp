#include "apiservice.h"

#include "core/platform/preferencekeys.h"
#include "models/jsonvalues.h"
#include "services/apianswer.h"
#include "services/apiexception.h"
#include "services/servercataloguereader.h"
#include "services/tasktimeout.h"

#include <QCoroFuture>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QRegularExpression>

#include <cmath>

namespace Corvane {

using namespace std::chrono_literals;
using ApiAnswer::fallbackError;
using ApiAnswer::serverError;
using ApiAnswer::transportMessage;

namespace {

// The keychain items carry the same names as the preference keys.
const QString &kAccessTokenKey = PreferenceKeys::authAccessToken;
const QString &kRefreshTokenKey = PreferenceKeys::authRefreshToken;
const QString &kAccessExpiresAtKey = PreferenceKeys::authAccessExpiresAt;

// Renew the access token this long before it expires.
constexpr auto kRefreshAhead = 30s;

const QString kSignInFirst = QStringLiteral("Please sign in first.");
const QString kClientGone = QStringLiteral("The request was cancelled.");
const QString kNoSession = QStringLiteral("Sign-in failed: the server did not return a session.");

std::optional<qint64> parseDecimal(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// "expires_in": a number is truncated, anything else must be decimal text.
std::optional<qint64> expiresInSeconds(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double seconds = std::trunc(value.toDouble());
        if (!std::isfinite(seconds) || std::abs(seconds) > 9.0e15)
            return std::nullopt;
        return static_cast<qint64>(seconds);
    }
    const auto text = JsonValues::text(value);
    return text ? parseDecimal(*text) : std::nullopt;
}

// Server ids travel as JSON numbers when they are whole decimal numbers.
QJsonValue serverIdValue(const QString &serverId)
{
    if (const auto number = parseDecimal(serverId))
        return QJsonValue(*number);
    return QJsonValue(serverId);
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

QDeadlineTimer callerDeadline(std::optional<std::chrono::milliseconds> limit)
{
    return limit ? QDeadlineTimer(*limit, Qt::PreciseTimer) : QDeadlineTimer(QDeadlineTimer::Forever);
}

} // namespace

ApiService::ApiService(QUrl baseUrl, PreferencesStore *preferences, SecureStore *secureStore, QObject *parent,
                       ApiTimeouts timeouts)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_preferences(preferences)
    , m_secureStore(secureStore)
    , m_transport(
          m_baseUrl, timeouts, [this] { return m_accessToken; }, this)
{}

bool ApiService::isLoggedIn() const
{
    return m_accessToken && !m_accessToken->isEmpty();
}

QCoro::Task<> ApiService::init()
{
    if (m_initialized)
        co_return;
    co_await m_restore.run([this] { return loadStoredSignIn(); });
}

QCoro::Task<> ApiService::restoredFirst()
{
    if (m_initialized)
        co_return;
    QPointer<ApiService> self(this);
    co_await init();
    if (!self)
        throw ApiException(kClientGone);
}

QCoro::Task<> ApiService::loadStoredSignIn()
{
    QPointer<ApiService> self(this);
    std::optional<QString> secureAccess;
    std::optional<QString> secureRefresh;
    try {
        secureAccess = co_await m_secureStore->read(kAccessTokenKey);
        if (!self)
            co_return;
        secureRefresh = co_await m_secureStore->read(kRefreshTokenKey);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_secureStoreUsable = false;
        qDebug().noquote() << "[API] protected storage not available:" << error.what();
        secureAccess.reset();
        secureRefresh.reset();
    }

    const auto prefAccess = m_preferences->getString(kAccessTokenKey);
    const auto prefRefresh = m_preferences->getString(kRefreshTokenKey);
    m_accessToken = prefAccess ? prefAccess : secureAccess;
    m_refreshToken = prefRefresh ? prefRefresh : secureRefresh;

    // A copy left in the preferences by an earlier run without a usable
    // keychain moves into the keychain now.
    if (m_secureStoreUsable && (prefAccess || prefRefresh)) {
        try {
            if (m_accessToken)
                co_await m_secureStore->write(kAccessTokenKey, *m_accessToken);
            if (!self)
                co_return;
            if (m_refreshToken)
                co_await m_secureStore->write(kRefreshTokenKey, *m_refreshToken);
            if (!self)
                co_return;
            m_preferences->remove(kAccessTokenKey);
            m_preferences->remove(kRefreshTokenKey);
        } catch (const std::exception &error) {
            if (!self)
                co_return;
            m_secureStoreUsable = false;
            qDebug().noquote() << "[API] could not move the sign-in to protected storage:" << error.what();
        }
    }

    if (const auto expiresAt = m_preferences->getInt(kAccessExpiresAtKey))
        m_accessExpiresAt = QDateTime::fromMSecsSinceEpoch(*expiresAt, Qt::UTC);
    else
        m_accessExpiresAt.reset();

    m_initialized = true;
    Q_EMIT sessionChanged();
}

QCoro::Task<> ApiService::login(QString username, QString password)
{
    // The stored sign-in, loading late, must not replace this one.
    co_await restoredFirst();
    const QByteArray body = QJsonDocument(QJsonObject{
                                              {QStringLiteral("username"), username},
                                              {QStringLiteral("password"), password},
                                          })
                                .toJson(QJsonDocument::Compact);
    // Named, not braced inside co_await: GCC 12 destroys such a temporary twice.
    const Exchange exchange{"POST", QStringLiteral("/auth/login"), body, false, false};
    const HttpResponse response = co_await guard(exchange);

    const QJsonObject map = ApiAnswer::objectOrEmpty(response.body);
    if (!isSuccess(response.status)) {
        const QString message =
            serverError(map).value_or(QStringLiteral("Sign-in failed (HTTP %1).").arg(response.status));
        throw ApiException(message, response.status);
    }
    const auto token = JsonValues::text(map.value(QStringLiteral("token")));
    if (!token || token->isEmpty())
        throw ApiException(kNoSession);
    ++m_session;
    co_await storeTokens(*token, JsonValues::text(map.value(QStringLiteral("refresh_token"))),
                         expiresInSeconds(map.value(QStringLiteral("expires_in"))));
}

QCoro::Task<> ApiService::logout()
{
    // Nor bring back the sign-in this ends.
    co_await restoredFirst();
    co_await clearTokens();
}

QCoro::Task<UserProfile> ApiService::getProfile()
{
    const QString path = QStringLiteral("/user/profile");
    const QJsonObject body = co_await get(path);
    if (!UserProfile::statesStatus(body)) {
        qDebug().noquote() << "[API] unreadable answer from" << path << "(no account status)";
        throw ApiException(ApiAnswer::serverErrorMessage);
    }
    co_return UserProfile::fromJson(body);
}

QCoro::Task<QList<VpnServer>> ApiService::vpnServers()
{
    // The catalogue is the largest answer: read it straight from its bytes.
    const QString path = QStringLiteral("/vpn/servers");
    const HttpResponse response = co_await send("GET", path, QJsonObject(), QDeadlineTimer(QDeadlineTimer::Forever),
                                                AnswerLimits::serverCatalogue);
    if (!isSuccess(response.status))
        decodeResponse(response, path, Reading::object); // throws the error the answer carries
    QList<VpnServer> servers = parseServersBody(response.body);
    // Only an answer that reads as no servers can be one that does not read at all.
    if (servers.isEmpty() && !ApiAnswer::object(response.body)) {
        qDebug().noquote() << "[API] unreadable answer from" << path;
        throw ApiException(ApiAnswer::serverErrorMessage);
    }
    co_return servers;
}

QCoro::Task<GeoPosition> ApiService::geoip(std::optional<std::chrono::milliseconds> limit)
{
    const QJsonObject body = co_await get(QStringLiteral("/vpn/geoip"), callerDeadline(limit));
    co_return GeoPosition::fromJson(QJsonValue(body));
}

QCoro::Task<WgTunnelConfig> ApiService::wgConnect(QString clientTag, QString deviceId, QString deviceName,
                                                  QString publicKey, QString serverId)
{
    QJsonObject body{
        {QStringLiteral("server_id"), serverIdValue(serverId)},
        {QStringLiteral("public_key"), publicKey},
        {QStringLiteral("device_id"), deviceId},
    };
    if (!deviceName.isEmpty())
        body.insert(QStringLiteral("device_name"), deviceName);
    if (!clientTag.isEmpty())
        body.insert(QStringLiteral("client"), clientTag);
    const QJsonObject answer = co_await post(QStringLiteral("/vpn/wg/connect"), body);
    co_return WgTunnelConfig::fromJson(answer);
}

QCoro::Task<> ApiService::wgDisconnect(QString publicKey, QString serverId,
                                       std::optional<std::chrono::milliseconds> limit)
{
    const QJsonObject body{
        {QStringLiteral("server_id"), serverIdValue(serverId)},
        {QStringLiteral("public_key"), publicKey},
    };
    co_await post(QStringLiteral("/vpn/wg/disconnect"), body, callerDeadline(limit), Reading::contentIgnored);
}

QCoro::Task<VpnConnectResult> ApiService::vpnConnect(QString serverId, QString clientTag, QString wgSkipReason)
{
    QJsonObject body{
        {QStringLiteral("server_id"), serverIdValue(serverId)},
        {QStringLiteral("protocol"), QStringLiteral("openvpn")},
    };
    if (!wgSkipReason.isEmpty())
        body.insert(QStringLiteral("wg_skip"), wgSkipReason);
    if (!clientTag.isEmpty())
        body.insert(QStringLiteral("client"), clientTag);
    const QJsonObject answer = co_await post(QStringLiteral("/vpn/connect"), body);
    co_return VpnConnectResult::fromJson(answer);
}

QCoro::Task<> ApiService::vpnDisconnect(std::optional<std::chrono::milliseconds> limit)
{
    co_await post(QStringLiteral("/vpn/disconnect"), QJsonObject(), callerDeadline(limit), Reading::contentIgnored);
}

QCoro::Task<bool> ApiService::refreshTokenCall()
{
    co_await restoredFirst();
    const RefreshResult result = co_await sharedRefresh(QDeadlineTimer(QDeadlineTimer::Forever));
    co_return result.kind == RefreshResult::Kind::renewed;
}

QCoro::Task<ApiService::RefreshResult> ApiService::sharedRefresh(QDeadlineTimer callerLimit)
{
    QCoro::Task<RefreshResult> shared = m_refresh.run([this] { return doRefresh(); });
    if (callerLimit.isForever())
        co_return co_await shared;
    // This caller stops waiting at its own limit; the refresh goes on for the others.
    try {
        co_return co_await withTimeout(std::move(shared), ApiTransport::remaining(callerLimit));
    } catch (const TaskTimeoutError &) {
        co_return RefreshResult{RefreshResult::Kind::unreachable,
                                transportMessage(TransportFailure::timeout, m_networkErrorHint)};
    }
}

QCoro::Task<std::optional<QString>> ApiService::refreshedAccessToken()
{
    const bool refreshed = co_await refreshTokenCall();
    if (refreshed)
        co_return std::optional<QString>(m_accessToken); // a copy: QCoro moves from a returned lvalue
    co_return std::nullopt;
}

void ApiService::resetConnections()
{
    m_transport.resetConnections();
}

QCoro::Task<QJsonObject> ApiService::get(QString path, QDeadlineTimer callerLimit)
{
    const HttpResponse response = co_await send("GET", path, QJsonObject(), callerLimit);
    co_return decodeResponse(response, path, Reading::object);
}

QCoro::Task<QJsonObject> ApiService::post(QString path, QJsonObject body, QDeadlineTimer callerLimit, Reading reading)
{
    const HttpResponse response = co_await send("POST", path, body, callerLimit);
    co_return decodeResponse(response, path, reading);
}

QCoro::Task<ApiService::HttpResponse> ApiService::send(QByteArray method, QString path, QJsonObject body,
                                                       QDeadlineTimer callerLimit, qint64 maxBodyBytes)
{
    co_await restoredFirst();
    if (!isLoggedIn())
        throw ApiException(kSignInFirst, 401);

    if (m_accessExpiresAt && m_refreshToken
        && QDateTime::currentDateTimeUtc() > m_accessExpiresAt->addSecs(-std::chrono::seconds(kRefreshAhead).count())) {
        // A renewal ahead of time that fails is no reason to stop: the request decides.
        co_await sharedRefresh(callerLimit);
    }

    const std::optional<QString> sentWith = m_accessToken;
    HttpResponse response = co_await rawSend(method, path, body, callerLimit, maxBodyBytes);
    if (response.status != 401 || !m_refreshToken)
        co_return response;

    // Refresh only when no other request has renewed the token meanwhile.
    if (!m_accessToken || m_accessToken == sentWith) {
        const RefreshResult refreshed = co_await sharedRefresh(callerLimit);
        switch (refreshed.kind) {
        case RefreshResult::Kind::renewed:
            break;
        case RefreshResult::Kind::refused:
            // A newer sign-in meanwhile: send with it. Otherwise the backend
            // refused the sign-in, and the 401 ends the session.
            if (isLoggedIn() && m_accessToken != sentWith)
                break;
            co_return response;
        case RefreshResult::Kind::unreachable:
            // The sign-in may still be good; only the way to the backend failed.
            throw ApiException(refreshed.message);
        }
    }
    co_return co_await rawSend(method, path, body, callerLimit, maxBodyBytes);
}

QCoro::Task<ApiService::HttpResponse> ApiService::rawSend(QByteArray method, QString path, QJsonObject body,
                                                          QDeadlineTimer callerLimit, qint64 maxBodyBytes)
{
    const QByteArray payload = method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    const Exchange exchange{method, path, payload, true, true, maxBodyBytes};
    co_return co_await guard(exchange, callerLimit);
}

QCoro::Task<ApiService::HttpResponse> ApiService::guard(Exchange exchange, QDeadlineTimer callerLimit)
{
    QDeadlineTimer limit(m_transport.timeouts().overall, Qt::PreciseTimer);
    if (callerLimit < limit)
        limit = callerLimit;

    try {
        co_return co_await m_transport.send(exchange, limit);
    } catch (const TransportError &error) {
        qDebug().noquote() << "[API] request failed:" << error.what();
        const QString message = transportMessage(error.kind(), m_networkErrorHint);
        if (error.kind() == TransportFailure::timeout)
            throw ApiException::timedOut(message);
        throw ApiException(message);
    }
}

QJsonObject ApiService::decodeResponse(const HttpResponse &response, const QString &path, Reading reading)
{
    const std::optional<QJsonObject> map = ApiAnswer::object(response.body);
    if (isSuccess(response.status)) {
        if (map || reading == Reading::contentIgnored)
            return map.value_or(QJsonObject());
        // An answer that cannot be read says nothing about the request.
        qDebug().noquote() << "[API] unreadable answer from" << path;
        throw ApiException(ApiAnswer::serverErrorMessage);
    }
    if (response.status == 401) {
        if (isLoggedIn()) {
            clearTokens(); // clears the fields at once; the storage clean-up runs on
            Q_EMIT sessionExpired();
        }
        throw ApiException(ApiService::sessionExpiredMessage, 401);
    }
    const QJsonObject error = map.value_or(QJsonObject());
    throw ApiException(serverError(error).value_or(fallbackError(response.status)), response.status);
}

QCoro::Task<> ApiService::storeTokens(QString token, std::optional<QString> refreshToken,
                                      std::optional<qint64> expiresIn)
{
    m_accessToken = token;
    if (refreshToken && !refreshToken->isEmpty())
        m_refreshToken = refreshToken;
    if (expiresIn && *expiresIn >= 1) {
        const QDateTime expiresAt = QDateTime::currentDateTimeUtc().addSecs(*expiresIn);
        m_accessExpiresAt = expiresAt.isValid() ? std::optional<QDateTime>(expiresAt) : std::nullopt;
    } else {
        m_accessExpiresAt.reset();
    }
    Q_EMIT sessionChanged();

    // Copies of what is stored now; the fields may change while we wait.
    const std::optional<QString> access = m_accessToken;
    const std::optional<QString> refresh = m_refreshToken;
    const std::optional<QDateTime> expiry = m_accessExpiresAt;

    bool keepInPreferences = !m_secureStoreUsable;
    SecureStore *secureStore = m_secureStore;
    if (m_secureStoreUsable) {
        bool written = false;
        try {
            co_await secureStore->write(kAccessTokenKey, *access);
            if (refresh)
                co_await secureStore->write(kRefreshTokenKey, *refresh);
            written = true;
            m_preferences->remove(kAccessTokenKey);
            m_preferences->remove(kRefreshTokenKey);
        } catch (const std::exception &error) {
            m_secureStoreUsable = false;
            qDebug().noquote() << "[API] protected storage failed, keeping the sign-in as before:" << error.what();
            keepInPreferences = !written;
        }
    }
    // A sign-out or a newer sign-in while we waited owns the stores now; writing
    // this one back would revive a session the user has left.
    if (m_accessToken != access) {
        if (!m_accessToken && !keepInPreferences) {
            // The sign-out's removal may have run before our writes landed.
            try {
                co_await secureStore->remove(kAccessTokenKey);
                co_await secureStore->remove(kRefreshTokenKey);
            } catch (const std::exception &) {
            }
        }
        co_return;
    }

    bool kept = true;
    if (keepInPreferences) {
        std::optional<QString> failure = m_preferences->setString(kAccessTokenKey, *access);
        if (refresh) {
            if (auto refreshFailure = m_preferences->setString(kRefreshTokenKey, *refresh); !failure)
                failure = std::move(refreshFailure);
        }
        if (failure) {
            qDebug().noquote() << "[API] the sign-in could not be stored, it lasts for this run only:" << *failure;
            kept = false;
        }
    }
    setSignInKept(kept);

    if (expiry)
        m_preferences->setInt(kAccessExpiresAtKey, expiry->toMSecsSinceEpoch());
    else
        m_preferences->remove(kAccessExpiresAtKey);
}

void ApiService::setSignInKept(bool kept)
{
    if (kept == m_signInKept)
        return;
    m_signInKept = kept;
    Q_EMIT signInKeptChanged();
}

QCoro::Task<> ApiService::clearTokens()
{
    ++m_session;
    m_accessToken.reset();
    m_refreshToken.reset();
    m_accessExpiresAt.reset();
    Q_EMIT sessionChanged();
    setSignInKept(true); // nothing left to keep

    // The stores belong to the host and outlive this object.
    PreferencesStore *preferences = m_preferences;
    SecureStore *secureStore = m_secureStore;
    try {
        co_await secureStore->remove(kAccessTokenKey);
        co_await secureStore->remove(kRefreshTokenKey);
    } catch (const std::exception &) {
        // Nothing more to do: the fields are cleared and the copies below go.
    }

    preferences->remove(kAccessTokenKey);
    preferences->remove(kRefreshTokenKey);
    preferences->remove(kAccessExpiresAtKey);
}

QCoro::Task<ApiService::RefreshResult> ApiService::doRefresh()
{
    using Kind = RefreshResult::Kind;
    if (!m_refreshToken || m_refreshToken->isEmpty())
        co_return RefreshResult{Kind::refused, {}};

    QPointer<ApiService> self(this);
    const quint64 session = m_session;
    std::optional<HttpResponse> response;
    try {
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("refreshToken"), *m_refreshToken}})
                                    .toJson(QJsonDocument::Compact);
        const Exchange exchange{"POST", QStringLiteral("/auth/refresh"), body, false, false};
        response = co_await m_transport.sendOnce(exchange, m_transport.timeouts().overall);
    } catch (const TransportError &error) {
        qDebug().noquote() << "[API] token refresh failed:" << error.what();
        co_return RefreshResult{Kind::unreachable,
                                transportMessage(error.kind(), self ? m_networkErrorHint : std::optional<QString>())};
    }
    if (!self)
        co_return RefreshResult{Kind::unreachable, transportMessage(TransportFailure::other, std::nullopt)};
    if (m_session != session || !isLoggedIn()) {
        // Signed out (or in again) meanwhile: this answer belongs to a session that is gone.
        qDebug() << "[API] token refresh dropped: the session changed";
        co_return RefreshResult{Kind::refused, {}};
    }
    if (!response) {
        qDebug() << "[API] token refresh timed out";
        co_return RefreshResult{Kind::unreachable, transportMessage(TransportFailure::timeout, m_networkErrorHint)};
    }
    if (response->status >= 500) {
        qDebug().noquote() << "[API] token refresh failed: HTTP" << response->status;
        co_return RefreshResult{Kind::unreachable, fallbackError(response->status)};
    }
    if (!isSuccess(response->status)) {
        qDebug().noquote() << "[API] token refresh rejected: HTTP" << response->status;
        co_return RefreshResult{Kind::refused, {}};
    }
    const std::optional<QJsonObject> answer = ApiAnswer::object(response->body);
    if (!answer) {
        // Nonsense is no refusal: the sign-in may still be good.
        qDebug() << "[API] token refresh answer unreadable";
        co_return RefreshResult{Kind::unreachable, ApiAnswer::serverErrorMessage};
    }
    const QJsonObject &map = *answer;
    const auto token = JsonValues::text(map.value(QStringLiteral("token")));
    if (!token || token->isEmpty()) {
        qDebug() << "[API] token refresh returned no token";
        co_return RefreshResult{Kind::refused, {}};
    }
    co_await storeTokens(*token, JsonValues::text(map.value(QStringLiteral("refreshToken"))),
                         expiresInSeconds(map.value(QStringLiteral("expires_in"))));
    co_return RefreshResult{Kind::renewed, {}};
}

} // namespace Corvane
