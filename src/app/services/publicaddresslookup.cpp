/*
 * Fetches the publicly visible address as JSON from an HTTP echo service, either once or in a
 * retry loop. The loop builds on the single lookup and counts an exception from it as a spent try,
 * so one failed request does not end the search. Both suspend while they wait, so what may vanish
 * or change meanwhile is checked again afterwards.
 */
#include "publicaddresslookup.h"

#include "core/async/boundedwait.h"
#include "core/network/limitedreplybody.h"
#include "core/network/replyowner.h"
#include "services/tasktimeout.h"

#include <QCoroTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

#include <stdexcept>

namespace Corvane {

PublicAddressLookup::PublicAddressLookup(QUrl echoUrl, std::chrono::milliseconds limit, QObject *parent)
    : m_echoUrl(std::move(echoUrl))
    , m_limit(limit)
    , m_network(new QNetworkAccessManager(parent))
{}

QCoro::Task<std::optional<QString>> PublicAddressLookup::lookup()
{
    QPointer<QNetworkAccessManager> network(m_network);
    QUrl url = m_echoUrl;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");

    // Copied because this object may be destroyed during the wait; after it, only locals are used.
    const std::chrono::milliseconds limit = m_limit;
    const ReplyOwner owner(m_network->get(request));
    LimitedReplyBody body(owner.get(), AnswerLimits::standard);
    const BoundedWait::Ending ending = co_await BoundedWait::reply(owner.get(), limit);
    QNetworkReply *reply = owner.get();
    if (ending == BoundedWait::Ending::timedOut)
        throw TaskTimeoutError(limit);
    if (!network || !reply || ending == BoundedWait::Ending::gone)
        throw std::runtime_error("public address lookup was dropped");
    if (body.exceeded())
        throw std::runtime_error("public address answer too long");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status code no HTTP answer arrived, which is thrown as a failure; an answer such
    // as 404 yields no address instead.
    if (!status.isValid())
        throw std::runtime_error(reply->errorString().toStdString());
    if (status.toInt() != 200)
        co_return std::nullopt;
    const QJsonValue ip = QJsonDocument::fromJson(body.take()).object().value(QStringLiteral("ip"));
    if (!ip.isString())
        co_return std::nullopt;
    co_return ip.toString();
}

QCoro::Task<std::optional<QString>> PublicAddressLookup::findTunnelAddress(QString realIp,
                                                                           std::chrono::milliseconds firstDelay,
                                                                           std::chrono::milliseconds pause, int tries,
                                                                           std::function<bool()> wanted)
{
    // With the service's defaults of 4000 ms, 3000 ms and 10 tries, the last lookup starts no
    // earlier than 4000 + 9 * 3000 = 31000 ms in.
    co_await QCoro::sleepFor(firstDelay);
    for (int attempt = 0; attempt < tries; ++attempt) {
        // wanted must return false once this object is gone, since lookup reads its members.
        if (!wanted())
            co_return std::nullopt;
        if (attempt > 0) {
            co_await QCoro::sleepFor(pause);
            if (!wanted())
                co_return std::nullopt;
        }
        std::optional<QString> ip;
        try {
            ip = co_await lookup();
        } catch (...) {
            continue;
        }
        if (!wanted())
            co_return std::nullopt;
        // An address equal to realIp is not the tunnel's, so the search goes on; with an empty
        // realIp the first non-empty address is accepted.
        if (ip && !ip->isEmpty() && *ip != realIp)
            co_return ip;
    }
    co_return std::nullopt;
}

} // namespace Corvane
