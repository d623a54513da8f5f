#pragma once

#include "core/network/limitedreplybody.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QObject;

namespace Corvane {

// Time limits of one backend request. Tests shorten them.
struct ApiTimeouts
{
    // A first attempt that takes longer is abandoned and sent again on fresh
    // connections (a kept-alive connection may have died with a network change).
    std::chrono::milliseconds firstAttempt{6000};
    // Limit on a whole request including its second attempt, on the sign-in
    // and on a token refresh.
    std::chrono::milliseconds overall{20000};
};

// `oversized`: the answer went past the limit of its request and was cut off.
enum class TransportFailure { socket, tls, timeout, oversized, other };

// A failure below HTTP; the API client turns it into the user-facing message.
class TransportError : public std::exception
{
public:
    TransportError(TransportFailure kind, QString detail)
        : m_kind(kind)
        , m_detail(detail.toUtf8())
    {}
    TransportFailure kind() const { return m_kind; }
    const char *what() const noexcept override { return m_detail.constData(); }

private:
    TransportFailure m_kind;
    QByteArray m_detail;
};

// The HTTP side of the backend client: JSON requests on kept-alive
// connections that can be dropped at once, each bounded by its limits; a
// slow first attempt is sent again on fresh connections. An HTTP status is
// an answer, not a failure; everything below HTTP is a TransportError.
class ApiTransport
{
public:
    struct Response
    {
        int status = 0;
        QByteArray body;
    };
    // One request as it is sent.
    struct Exchange
    {
        QByteArray method;
        QString path;
        QByteArray payload;
        bool bearer = true;
        // Abandon a slow first attempt and send again on fresh connections.
        bool retrySlowFirstAttempt = true;
        // The largest body accepted; a longer answer is cut off and fails.
        qint64 maxBodyBytes = AnswerLimits::standard;
    };

    // `accessToken` is read each time a request with a bearer is built.
    ApiTransport(QUrl baseUrl, ApiTimeouts timeouts, std::function<std::optional<QString>()> accessToken,
                 QObject *owner);

    const QUrl &baseUrl() const { return m_baseUrl; }
    const ApiTimeouts &timeouts() const { return m_timeouts; }

    // The exchange with its retry, within `limit`.
    QCoro::Task<Response> send(Exchange exchange, QDeadlineTimer limit);
    // One attempt on the current connections. Nothing when waitLimit ran
    // out first (the reply is then aborted and freed).
    QCoro::Task<std::optional<Response>> sendOnce(Exchange exchange, std::chrono::milliseconds waitLimit);

    // Drops every kept-alive connection: requests still running on them
    // fail now as network errors.
    void resetConnections();

    // Time left until `deadline`; the largest value for a deadline that never comes.
    static std::chrono::milliseconds remaining(const QDeadlineTimer &deadline);

private:
    QNetworkRequest request(const QString &path, bool bearer) const;

    QUrl m_baseUrl;
    ApiTimeouts m_timeouts;
    std::function<std::optional<QString>()> m_accessToken;
    QObject *m_owner;
    QNetworkAccessManager *m_client;
};

} // namespace Corvane
