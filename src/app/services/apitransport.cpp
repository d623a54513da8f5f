#include "apitransport.h"

#include "core/async/boundedwait.h"
#include "core/network/replyowner.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace Corvane {

using namespace std::chrono_literals;

namespace {

TransportFailure classify(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return TransportFailure::socket;
    case QNetworkReply::SslHandshakeFailedError:
        return TransportFailure::tls;
    default:
        // Includes OperationCanceledError: a request cut off by resetConnections.
        return TransportFailure::other;
    }
}

// A reply that carries an HTTP status failed only because of that status
// (QNetworkReply turns 4xx/5xx into errors); the response itself is what we
// act on. Transport failures after the headers stay failures.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::OperationCanceledError && classify(error) == TransportFailure::other;
}

} // namespace

ApiTransport::ApiTransport(QUrl baseUrl, ApiTimeouts timeouts, std::function<std::optional<QString>()> accessToken,
                           QObject *owner)
    : m_baseUrl(std::move(baseUrl))
    , m_timeouts(timeouts)
    , m_accessToken(std::move(accessToken))
    , m_owner(owner)
    , m_client(new QNetworkAccessManager(owner))
{}

std::chrono::milliseconds ApiTransport::remaining(const QDeadlineTimer &deadline)
{
    if (deadline.isForever())
        return std::chrono::milliseconds::max();
    return std::max(std::chrono::milliseconds(deadline.remainingTime()), 0ms);
}

void ApiTransport::resetConnections()
{
    QNetworkAccessManager *old = m_client;
    m_client = new QNetworkAccessManager(m_owner);
    // Requests still running on the old client fail now instead of hanging on
    // a connection that may be dead.
    const auto replies = old->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    for (QNetworkReply *reply : replies) {
        if (reply->isRunning())
            reply->abort();
    }
    old->deleteLater();
}

QCoro::Task<ApiTransport::Response> ApiTransport::send(Exchange exchange, QDeadlineTimer limit)
{
    const auto overallLeft = remaining(limit);
    const bool firstAttemptBinds = exchange.retrySlowFirstAttempt && m_timeouts.firstAttempt < overallLeft;
    const auto firstLimit = firstAttemptBinds ? m_timeouts.firstAttempt : overallLeft;
    const auto first = co_await sendOnce(exchange, firstLimit);
    if (first)
        co_return *first;
    if (!firstAttemptBinds)
        throw TransportError(TransportFailure::timeout, QStringLiteral("timed out: ") + exchange.path);

    qDebug().noquote() << "[API] no answer in time, retrying on fresh connections:" << exchange.path;
    resetConnections();
    const auto second = co_await sendOnce(exchange, remaining(limit));
    if (second)
        co_return *second;
    throw TransportError(TransportFailure::timeout, QStringLiteral("timed out: ") + exchange.path);
}

QCoro::Task<std::optional<ApiTransport::Response>> ApiTransport::sendOnce(Exchange exchange,
                                                                          std::chrono::milliseconds waitLimit)
{
    // The caller's limit has already run out.
    if (waitLimit <= 0ms)
        co_return std::nullopt;
    const QNetworkRequest built = request(exchange.path, exchange.bearer);
    ReplyOwner reply(exchange.method == "GET" ? m_client->get(built) : m_client->post(built, exchange.payload));
    LimitedReplyBody body(reply.get(), exchange.maxBodyBytes);
    const auto wait = waitLimit == std::chrono::milliseconds::max() ? std::chrono::milliseconds(-1) : waitLimit;
    const BoundedWait::Ending ending = co_await BoundedWait::reply(reply.get(), wait);
    if (ending == BoundedWait::Ending::timedOut)
        co_return std::nullopt;
    if (ending == BoundedWait::Ending::gone || !reply.get())
        throw TransportError(TransportFailure::other, QStringLiteral("request was dropped"));
    if (body.exceeded())
        throw TransportError(
            TransportFailure::oversized,
            QStringLiteral("answer of %1 longer than %2 bytes").arg(exchange.path).arg(body.maxBytes()));

    const QNetworkReply::NetworkError error = reply.get()->error();
    const QVariant status = reply.get()->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error == QNetworkReply::NoError || (status.isValid() && isHttpStatusError(error))) {
        Response response{status.toInt(), body.take()};
        co_return response;
    }
    throw TransportError(classify(error), reply.get()->errorString());
}

QNetworkRequest ApiTransport::request(const QString &path, bool bearer) const
{
    QNetworkRequest request(QUrl(m_baseUrl.toString() + path));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    if (bearer)
        request.setRawHeader("Authorization", "Bearer " + m_accessToken().value_or(QString()).toUtf8());
    return request;
}

} // namespace Corvane
