#include "brandingnotifier.h"

#include "logoerror.h"
#include "logoimageloader.h"
#include "measurelogo.h"

#include <QDebug>

#include <memory>

namespace Corvane {

BrandingNotifier::BrandingNotifier(BrandingService *service, LogoImageLoader *loader, Session session, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_loader(loader)
    , m_session(std::move(session))
    , m_state(service ? service->current() : Branding())
{
    if (service) {
        if (const auto tone = service->logoToneFor(m_state.logoUrl()))
            m_logoTone = LogoToneEntry(*tone, *m_state.logoUrl());
    }
}

QCoro::Task<> BrandingNotifier::refresh(std::optional<QString> accessToken, bool live,
                                        BrandingService::TokenRefresher tokenRefresher)
{
    if (!m_service)
        co_return;
    QPointer<BrandingNotifier> self(this);
    auto prepared = std::make_shared<Prepared>();
    BrandingService::NewBrandingStep step;
    if (live) {
        step = [service = m_service, loader = m_loader, prepared](const Branding &next) {
            return prepareLogo(service, loader, prepared, next);
        };
    }

    const Branding result =
        co_await m_service->refresh(std::move(accessToken), std::move(step), std::move(tokenRefresher));
    if (!self)
        co_return;
    if (prepared->tone && prepared->tone->second == result.logoUrl())
        setLogoTone(prepared->tone);
    if (prepared->failedUrl && prepared->failedUrl == result.logoUrl())
        setLogoFailedUrl(prepared->failedUrl);
    publish(result);
}

QCoro::Task<> BrandingNotifier::refresh(bool live)
{
    const auto token = m_session.accessToken ? m_session.accessToken() : std::nullopt;
    co_await refresh(token, live, m_session.tokenRefresher);
}

QCoro::Task<> BrandingNotifier::prepareLogo(QPointer<BrandingService> service, QPointer<LogoImageLoader> loader,
                                            std::shared_ptr<Prepared> prepared, Branding next)
{
    // Only a logo the user has not seen yet needs preparing.
    if (!service || !next.hasLogo() || next.logoUrl() == service->current().logoUrl())
        co_return;
    const QString url = *next.logoUrl();
    try {
        const LogoTone tone = co_await Corvane::measureLogo(loader.data(), url, logoTimeout);
        if (service)
            co_await service->rememberLogoTone(url, tone);
        prepared->tone = LogoToneEntry(tone, url);
    } catch (const LogoError &error) {
        // A slow logo is not a broken one: the logo view tries it again.
        if (error.timedOut())
            co_return;
        qDebug().noquote() << "[Branding] new logo could not be loaded:" << error.message();
        prepared->failedUrl = url;
    } catch (const std::exception &error) {
        qDebug().noquote() << "[Branding] new logo could not be loaded:" << error.what();
        prepared->failedUrl = url;
    }
}

QCoro::Task<> BrandingNotifier::reset()
{
    if (!m_service)
        co_return;
    QPointer<BrandingNotifier> self(this);
    co_await m_service->reset();
    if (self && m_service)
        publish(m_service->current());
}

void BrandingNotifier::publish(const Branding &branding)
{
    if (branding == m_state)
        return;
    m_state = branding;
    Q_EMIT brandingChanged();
    Q_EMIT logoChanged();
}

void BrandingNotifier::setLogoTone(std::optional<LogoToneEntry> entry)
{
    if (entry == m_logoTone)
        return;
    m_logoTone = std::move(entry);
    Q_EMIT logoChanged();
}

void BrandingNotifier::setLogoFailedUrl(std::optional<QString> url)
{
    if (url == m_logoFailedUrl)
        return;
    m_logoFailedUrl = std::move(url);
    Q_EMIT logoChanged();
}

bool BrandingNotifier::logoShown() const
{
    return m_state.hasLogo() && m_state.logoUrl() != m_logoFailedUrl;
}

QUrl BrandingNotifier::logoSource() const
{
    return m_state.hasLogo() ? imageSourceFor(*m_state.logoUrl()) : QUrl();
}

bool BrandingNotifier::logoToneKnown() const
{
    return m_logoTone && m_state.logoUrl() == m_logoTone->second;
}

qreal BrandingNotifier::logoAspect() const
{
    return logoToneKnown() ? m_logoTone->first.aspect() : 0.0;
}

QVariant BrandingNotifier::logoBandColor(const QColor &background) const
{
    if (!logoShown() || !logoToneKnown())
        return {};
    if (const auto band = logoBandFor(m_logoTone->first, background.rgba()))
        return QColor::fromRgba(*band);
    return {};
}

void BrandingNotifier::measureLogo()
{
    if (!logoShown() || logoToneKnown())
        return;
    const QString url = *m_state.logoUrl();
    // Every logo view of this URL shares one measurement.
    if (m_measuring.contains(url))
        return;
    m_measuring.insert(url);
    runMeasurement(url);
}

QCoro::Task<> BrandingNotifier::runMeasurement(QString url)
{
    QPointer<BrandingNotifier> self(this);
    std::optional<LogoTone> tone;
    QString failure;
    try {
        tone = co_await Corvane::measureLogo(m_loader.data(), url, logoTimeout);
    } catch (const LogoError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (tone && m_service)
        co_await m_service->rememberLogoTone(url, *tone);
    if (!self)
        co_return;
    m_measuring.remove(url);
    if (tone) {
        setLogoTone(LogoToneEntry(*tone, url));
    } else {
        qDebug().noquote() << "[Branding] logo could not be loaded:" << failure;
        setLogoFailedUrl(url);
    }
}

void BrandingNotifier::markLogoFailed(const QString &url)
{
    if (!url.isEmpty())
        setLogoFailedUrl(url);
}

void BrandingNotifier::clearLogoFailed()
{
    setLogoFailedUrl(std::nullopt);
}

QUrl BrandingNotifier::imageSourceFor(const QString &logoUrl)
{
    // base64url keeps the id free of characters that URL handling would touch.
    const QByteArray id = logoUrl.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QUrl(QStringLiteral("image://%1/%2").arg(imageProviderId, QString::fromLatin1(id)));
}

QString BrandingNotifier::logoUrlFromImageId(const QString &id)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        id.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? QString::fromUtf8(*decoded) : QString();
}

} // namespace Corvane
