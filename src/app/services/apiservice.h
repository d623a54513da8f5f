#pragma once

#include "corvaneappexport.h"
#include "core/platform/preferencesstore.h"
#include "core/platform/securestore.h"
#include "core/async/singleflight.h"
#include "models/geoposition.h"
#include "models/userprofile.h"
#include "models/vpnconnectresult.h"
#include "models/wgtunnelconfig.h"
#include "services/apitransport.h"
#include "services/servercatalogue.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace Corvane {

// The one client of the provider's backend REST API. Holds the sign-in
// (access token, refresh token, expiry), sends JSON requests with the bearer
// token, renews the access token and turns every failure into an ApiException
// whose message can be shown unchanged.
class CORVANE_APP_TESTS_EXPORT ApiService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the entry point")
    Q_PROPERTY(bool loggedIn READ isLoggedIn NOTIFY sessionChanged)
    // False while the current sign-in could be stored nowhere: it ends with this run.
    Q_PROPERTY(bool signInKept READ signInKept NOTIFY signInKeptChanged)

public:
    // What a request says when the backend has rejected the sign-in for good.
    static inline const QString sessionExpiredMessage = QStringLiteral("Session expired. Please sign in again.");

    ApiService(QUrl baseUrl, PreferencesStore *preferences, SecureStore *secureStore, QObject *parent = nullptr,
               ApiTimeouts timeouts = {});

    // Loads the stored sign-in. A call while it loads waits for the same load;
    // one after it returns at once. Requests, sign-in and sign-out made
    // meanwhile wait for it too.
    QCoro::Task<> init();
    // The stored sign-in has been loaded (there may have been none).
    bool isRestored() const { return m_initialized; }

    bool isLoggedIn() const;
    bool signInKept() const { return m_signInKept; }
    std::optional<QString> accessToken() const { return m_accessToken; }
    const QUrl &baseUrl() const { return m_baseUrl; }

    // While it has text, that text replaces the standard network-error
    // message. Whoever knows why the network fails (the VPN controller, while
    // the tunnel hangs) sets it and clears it again.
    void setNetworkErrorHint(std::optional<QString> hint) { m_networkErrorHint = std::move(hint); }

    QCoro::Task<> login(QString username, QString password);
    // Forgets the sign-in locally; nothing is sent to the backend.
    QCoro::Task<> logout();

    QCoro::Task<UserProfile> getProfile();
    QCoro::Task<QList<VpnServer>> vpnServers();
    // limit, when set, bounds the whole lookup (below the usual limits).
    QCoro::Task<GeoPosition> geoip(std::optional<std::chrono::milliseconds> limit = std::nullopt);
    QCoro::Task<WgTunnelConfig> wgConnect(QString clientTag, QString deviceId, QString deviceName, QString publicKey,
                                          QString serverId);
    // limit, when set, bounds the whole call; a call cut off by it is aborted.
    QCoro::Task<> wgDisconnect(QString publicKey, QString serverId,
                               std::optional<std::chrono::milliseconds> limit = std::nullopt);
    QCoro::Task<VpnConnectResult> vpnConnect(QString serverId, QString clientTag, QString wgSkipReason);
    QCoro::Task<> vpnDisconnect(std::optional<std::chrono::milliseconds> limit = std::nullopt);

    // Renews the access token. Simultaneous callers share one request.
    QCoro::Task<bool> refreshTokenCall();
    // The renewed access token, or nothing when the refresh failed.
    QCoro::Task<std::optional<QString>> refreshedAccessToken();

    // Drops every kept-alive connection: the HTTP client is replaced and
    // requests still running on the old one fail as network errors.
    void resetConnections();

Q_SIGNALS:
    void sessionChanged();
    void signInKeptChanged();
    // The backend rejected the sign-in for good.
    void sessionExpired();

private:
    void setSignInKept(bool kept);

    using HttpResponse = ApiTransport::Response;
    using Exchange = ApiTransport::Exchange;
    // How a token refresh ended. Only a refusal by the backend ends the
    // session; a refresh that did not get through leaves it as it was.
    struct RefreshResult
    {
        enum class Kind { renewed, refused, unreachable };
        Kind kind = Kind::refused;
        // For `unreachable`: the message the failed request reports.
        QString message;
    };

    // What a successful answer must be: a JSON object the caller reads, or
    // anything (an answer whose content nobody reads).
    enum class Reading { object, contentIgnored };

    QCoro::Task<QJsonObject> get(QString path, QDeadlineTimer callerLimit = QDeadlineTimer(QDeadlineTimer::Forever));
    QCoro::Task<QJsonObject> post(QString path, QJsonObject body,
                                  QDeadlineTimer callerLimit = QDeadlineTimer(QDeadlineTimer::Forever),
                                  Reading reading = Reading::object);
    QCoro::Task<HttpResponse> send(QByteArray method, QString path, QJsonObject body, QDeadlineTimer callerLimit,
                                   qint64 maxBodyBytes = AnswerLimits::standard);
    QCoro::Task<HttpResponse> rawSend(QByteArray method, QString path, QJsonObject body, QDeadlineTimer callerLimit,
                                      qint64 maxBodyBytes);
    QCoro::Task<HttpResponse> guard(Exchange exchange,
                                    QDeadlineTimer callerLimit = QDeadlineTimer(QDeadlineTimer::Forever));

    // The answer's map, or the ApiException it stands for.
    QJsonObject decodeResponse(const HttpResponse &response, const QString &path, Reading reading);

    QCoro::Task<> loadStoredSignIn();
    // Returns once the stored sign-in is loaded; throws when the client went meanwhile.
    QCoro::Task<> restoredFirst();
    QCoro::Task<> storeTokens(QString token, std::optional<QString> refreshToken, std::optional<qint64> expiresIn);
    QCoro::Task<> clearTokens();
    QCoro::Task<RefreshResult> doRefresh();
    // Joins the shared refresh, waiting no longer than `callerLimit`.
    QCoro::Task<RefreshResult> sharedRefresh(QDeadlineTimer callerLimit);

    QUrl m_baseUrl;
    PreferencesStore *m_preferences;
    SecureStore *m_secureStore;
    ApiTransport m_transport;
    bool m_secureStoreUsable = true;
    bool m_signInKept = true;
    bool m_initialized = false;
    std::optional<QString> m_networkErrorHint;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::optional<QDateTime> m_accessExpiresAt;
    SingleFlight<void> m_restore;
    SingleFlight<RefreshResult> m_refresh;
    // Counts sign-ins and sign-outs: a refresh that finishes in a later
    // session than it started in is dropped.
    quint64 m_session = 0;
};

} // namespace Corvane
