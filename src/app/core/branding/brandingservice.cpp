#include "brandingservice.h"

#include "core/platform/preferencesstore.h"
#include "core/network/limitedreplybody.h"
#include "core/network/replyowner.h"

#include "core/async/boundedwait.h"
#include "core/platform/preferencekeys.h"
#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <stdexcept>

namespace Corvane {

namespace {

const QString kToneUrlKey = QStringLiteral("url");

class BrandingError : public std::runtime_error
{
public:
    explicit BrandingError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
};

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

BrandingService::BrandingService(QUrl apiBaseUrl, PreferencesStore *preferences, QObject *parent,
                                 std::chrono::milliseconds requestTimeout)
    : QObject(parent)
    , m_apiBaseUrl(std::move(apiBaseUrl))
    , m_preferences(preferences)
    , m_requestTimeout(requestTimeout)
    , m_network(new QNetworkAccessManager(this))
{}

BrandingService::~BrandingService() = default;

// Results are returned through current(): QCoro 0.8 moves from a non-const
// lvalue given to co_return, which would empty the member.
QCoro::Task<Branding> BrandingService::load()
{
    try {
        if (!m_preferences)
            throw BrandingError(QStringLiteral("no preferences store"));

        const QString cached = m_preferences->getString(PreferenceKeys::branding).value_or(QString());
        if (!cached.isEmpty()) {
            const QJsonDocument document = QJsonDocument::fromJson(cached.toUtf8());
            if (document.isObject())
                m_current = Branding::fromJson(document.object());
        }

        m_toneUrl.reset();
        m_tone.reset();
        // A tone stored for another logo than the cached one is of no use.
        const QString toneText = m_preferences->getString(PreferenceKeys::brandingLogoTone).value_or(QString());
        if (!toneText.isEmpty()) {
            const QJsonDocument document = QJsonDocument::fromJson(toneText.toUtf8());
            const auto tone = LogoTone::fromJson(document.object());
            const QJsonValue url = document.object().value(kToneUrlKey);
            if (document.isObject() && tone && url.isString() && m_current.logoUrl() == url.toString()) {
                m_toneUrl = url.toString();
                m_tone = tone;
            }
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << "[Branding] load failed, using neutral default:" << error.what();
        m_current = Branding();
    }
    co_return current();
}

QCoro::Task<Branding> BrandingService::refresh(std::optional<QString> accessToken, NewBrandingStep onNewBranding,
                                               TokenRefresher tokenRefresher)
{
    if (!accessToken || accessToken->isEmpty())
        co_return current();

    QPointer<BrandingService> self(this);
    const quint64 generation = m_generation;
    // Whatever happens, the answer is the branding in force at the end.
    const auto inForce = [&self] { return self ? self->m_current : Branding(); };
    try {
        Response response = co_await fetch(*accessToken);
        if (!self)
            co_return Branding();

        if (response.status == 401) {
            // Retry once after a fresh token.
            std::optional<QString> fresh;
            if (tokenRefresher)
                fresh = co_await tokenRefresher();
            if (!self)
                co_return Branding();
            if (!fresh || fresh->isEmpty())
                co_return current();
            response = co_await fetch(*fresh);
            if (!self)
                co_return Branding();
        }
        if (!isSuccess(response.status))
            co_return current();

        const QJsonDocument document = QJsonDocument::fromJson(response.body);
        if (!document.isObject())
            co_return current();
        const Branding next = Branding::fromJson(document.object());

        // A reset (sign-out) happened while the request ran: its answer is stale.
        if (m_generation != generation || next == m_current)
            co_return current();

        if (onNewBranding) {
            try {
                co_await onNewBranding(next);
            } catch (const std::exception &error) {
                qDebug().noquote() << "[Branding] new logo not prepared:" << error.what();
            }
            if (!self)
                co_return Branding();
            if (m_generation != generation)
                co_return current();
        }
        co_await apply(next);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[Branding] refresh failed, keeping current:" << error.what();
    }
    co_return inForce();
}

QCoro::Task<BrandingService::Response> BrandingService::fetch(QString accessToken)
{
    QNetworkRequest request(QUrl(m_apiBaseUrl.toString() + QStringLiteral("/branding")));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    // The branding must be current; never answer from a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    const ReplyOwner reply(m_network->get(request));
    LimitedReplyBody body(reply.get(), AnswerLimits::standard);
    const BoundedWait::Ending ending = co_await BoundedWait::reply(reply.get(), m_requestTimeout);
    if (ending == BoundedWait::Ending::timedOut)
        throw BrandingError(QStringLiteral("no answer within %1 ms").arg(m_requestTimeout.count()));
    if (ending == BoundedWait::Ending::gone || !reply.get())
        throw BrandingError(QStringLiteral("the request was dropped"));
    if (body.exceeded())
        throw BrandingError(QStringLiteral("the answer is longer than %1 bytes").arg(body.maxBytes()));

    const QVariant status = reply.get()->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP error status is an answer too; only transport failures throw.
    if (!status.isValid())
        throw BrandingError(reply.get()->errorString());
    co_return Response{status.toInt(), body.take()};
}

QCoro::Task<> BrandingService::apply(Branding branding)
{
    m_current = std::move(branding);
    if (m_toneUrl && m_toneUrl != m_current.logoUrl())
        forgetLogoTone();

    if (!m_preferences) {
        qDebug() << "[Branding] persist failed: no preferences store";
        co_return;
    }
    m_preferences->setString(PreferenceKeys::branding,
                             QString::fromUtf8(QJsonDocument(m_current.toJson()).toJson(QJsonDocument::Compact)));
    co_return;
}

QCoro::Task<> BrandingService::rememberLogoTone(QString url, LogoTone tone)
{
    m_toneUrl = url;
    m_tone = tone;

    if (!m_preferences) {
        qDebug() << "[Branding] logo tone not persisted: no preferences store";
        co_return;
    }
    QJsonObject stored = tone.toJson();
    stored.insert(kToneUrlKey, url);
    m_preferences->setString(PreferenceKeys::brandingLogoTone,
                             QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    co_return;
}

std::optional<LogoTone> BrandingService::logoToneFor(const std::optional<QString> &url) const
{
    if (url && m_toneUrl == url)
        return m_tone;
    return std::nullopt;
}

QCoro::Task<> BrandingService::reset()
{
    ++m_generation;
    m_current = Branding();
    forgetLogoTone();
    if (m_preferences)
        m_preferences->remove(PreferenceKeys::branding);
    co_return;
}

void BrandingService::forgetLogoTone()
{
    m_toneUrl.reset();
    m_tone.reset();
    if (m_preferences)
        m_preferences->remove(PreferenceKeys::brandingLogoTone);
}

} // namespace Corvane
