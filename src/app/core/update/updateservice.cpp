#include "updateservice.h"

#include "core/async/boundedwait.h"
#include "core/platform/clientplatform.h"
#include "core/platform/preferencesstore.h"
#include "core/network/limitedreplybody.h"
#include "core/network/replyowner.h"
#include "core/platform/preferencekeys.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

namespace Corvane {

QString UpdateService::defaultPlatform()
{
    return ClientPlatform::name();
}

UpdateService::UpdateService(Config config, PreferencesStore *preferences, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_preferences(preferences)
{
    if (!m_config.clock)
        m_config.clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

QUrl UpdateService::endpoint() const
{
    QUrl url(m_config.baseUrl.toString() + QStringLiteral("/app/version"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("platform"), m_config.platform);
    url.setQuery(query);
    return url;
}

QCoro::Task<UpdateCheckResult> UpdateService::check(bool force)
{
    const auto start = [this, force] { return runCheck(force); };
    if (m_flight.isRunning()) {
        const QPointer<UpdateService> self(this);
        UpdateCheckResult result = co_await m_flight.run(start); // joins the check in flight
        // A forced check does not settle for a throttled answer.
        if (!self || !(force && result.status == UpdateCheckStatus::throttled))
            co_return result;
    }
    co_return co_await m_flight.run(start);
}

QCoro::Task<UpdateCheckResult> UpdateService::runCheck(bool force)
{
    QPointer<UpdateService> self(this);
    const qint64 now = m_config.clock();
    if (!force && m_preferences) {
        const std::optional<qint64> last = m_preferences->getInt(PreferenceKeys::updateLastCheck);
        const bool pending = m_preferences->getBool(PreferenceKeys::updatePending).value_or(false);
        if (last && !pending && now - *last >= 0 && now - *last < throttleMs)
            co_return UpdateCheckResult{UpdateCheckStatus::throttled, std::nullopt, std::nullopt};
    }

    std::optional<QJsonObject> answer;
    AppVersion installed;
    try {
        installed = m_config.installedVersion();
        answer = co_await fetch();
    } catch (const std::exception &error) {
        qDebug().noquote() << "[Update] check failed:" << error.what();
    }
    if (!self || !answer)
        co_return UpdateCheckResult{};

    const UpdateInfo info = UpdateInfo::fromJson(*answer);
    if (m_preferences)
        m_preferences->setInt(PreferenceKeys::updateLastCheck, now);
    if (info.isNewerThan(installed.build)) {
        setPending(info.required);
        co_return UpdateCheckResult{UpdateCheckStatus::available, info, installed};
    }
    setPending(false);
    co_return UpdateCheckResult{UpdateCheckStatus::upToDate, info, installed};
}

QCoro::Task<std::optional<QJsonObject>> UpdateService::fetch()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(endpoint());
    request.setRawHeader("Accept", "application/json");
    const ReplyOwner reply(m_network->get(request));
    LimitedReplyBody body(reply.get(), AnswerLimits::standard);
    const BoundedWait::Ending ending = co_await BoundedWait::reply(reply.get(), m_config.requestLimit);
    if (ending == BoundedWait::Ending::timedOut)
        throw std::runtime_error("no answer within the time limit");
    if (ending == BoundedWait::Ending::gone || !reply.get())
        co_return std::nullopt;
    if (body.exceeded())
        throw std::runtime_error("the answer is too long");
    const int status = reply.get()->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        qDebug().noquote() << "[Update] check failed: HTTP status" << status;
        co_return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body.take());
    if (!document.isObject())
        co_return std::nullopt;
    co_return document.object();
}

void UpdateService::setPending(bool pending)
{
    if (!m_preferences)
        return;
    if (pending)
        m_preferences->setBool(PreferenceKeys::updatePending, true);
    else
        m_preferences->remove(PreferenceKeys::updatePending);
}

void UpdateService::markUpdateStarted()
{
    setPending(true);
}

void UpdateService::markPostponed()
{
    setPending(false);
}

} // namespace Corvane
