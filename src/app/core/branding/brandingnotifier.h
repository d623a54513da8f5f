#pragma once

#include "corvaneappexport.h"
#include "branding.h"
#include "brandingservice.h"
#include "logotone.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Corvane {

class LogoImageLoader;

// Publishes the branding to the user interface, together with the state of its
// logo: the measured tone of the logo URL (for the contrast band and the
// logo's aspect ratio) and the URL of a logo that failed to load. A new record
// is published only when it differs from the previous one.
class CORVANE_APP_TESTS_EXPORT BrandingNotifier : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")
    Q_PROPERTY(QString brandName READ brandName NOTIFY brandingChanged)
    Q_PROPERTY(QColor primaryColor READ primaryColor NOTIFY brandingChanged)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor NOTIFY brandingChanged)
    Q_PROPERTY(QString logoUrl READ logoUrl NOTIFY brandingChanged)
    Q_PROPERTY(bool hasLogo READ hasLogo NOTIFY brandingChanged)
    Q_PROPERTY(QString supportUrl READ supportUrl NOTIFY brandingChanged)
    Q_PROPERTY(QString supportEmail READ supportEmail NOTIFY brandingChanged)
    Q_PROPERTY(bool hasSupportUrl READ hasSupportUrl NOTIFY brandingChanged)
    Q_PROPERTY(bool hasSupportEmail READ hasSupportEmail NOTIFY brandingChanged)
    Q_PROPERTY(QString vpnLabel READ vpnLabel NOTIFY brandingChanged)
    // The logo is to be shown: there is one and it has not failed to load.
    Q_PROPERTY(bool logoShown READ logoShown NOTIFY logoChanged)
    // The image source of the current logo (served from the on-disk cache).
    Q_PROPERTY(QUrl logoSource READ logoSource NOTIFY brandingChanged)
    // A tone is known for exactly the current logo URL.
    Q_PROPERTY(bool logoToneKnown READ logoToneKnown NOTIFY logoChanged)
    // Width / height of the current logo; 0 while its tone is not known.
    Q_PROPERTY(qreal logoAspect READ logoAspect NOTIFY logoChanged)
    Q_PROPERTY(QString logoFailedUrl READ logoFailedUrlText NOTIFY logoChanged)

public:
    static constexpr std::chrono::milliseconds logoTimeout{10000};
    static inline const QString imageProviderId = QStringLiteral("brandlogo");

    // The signed-in session: the current access token and a way to renew it.
    struct Session
    {
        std::function<std::optional<QString>()> accessToken;
        BrandingService::TokenRefresher tokenRefresher;
    };
    using LogoToneEntry = std::pair<LogoTone, QString>;

    // Starts with the service's current branding and its remembered tone.
    BrandingNotifier(BrandingService *service, LogoImageLoader *loader, Session session = {},
                     QObject *parent = nullptr);

    const Branding &state() const { return m_state; }

    // Fetches the branding. With `live`, a new logo is downloaded and measured
    // before the new branding is published, so logo, band and colours change
    // together.
    QCoro::Task<> refresh(std::optional<QString> accessToken, bool live,
                          BrandingService::TokenRefresher tokenRefresher);
    // The same with the session given at construction.
    QCoro::Task<> refresh(bool live);
    QCoro::Task<> reset();

    // The measured tone with its logo URL (shared by every logo view).
    const std::optional<LogoToneEntry> &logoTone() const { return m_logoTone; }
    void setLogoTone(std::optional<LogoToneEntry> entry);
    // The logo URL that last failed to load.
    const std::optional<QString> &logoFailedUrl() const { return m_logoFailedUrl; }
    void setLogoFailedUrl(std::optional<QString> url);

    QString brandName() const { return m_state.brandName(); }
    QColor primaryColor() const { return QColor::fromRgba(m_state.primaryColor()); }
    QColor secondaryColor() const { return QColor::fromRgba(m_state.secondaryColor()); }
    QString logoUrl() const { return m_state.logoUrl().value_or(QString()); }
    bool hasLogo() const { return m_state.hasLogo(); }
    QString supportUrl() const { return m_state.supportUrl().value_or(QString()); }
    QString supportEmail() const { return m_state.supportEmail().value_or(QString()); }
    bool hasSupportUrl() const { return m_state.hasSupportUrl(); }
    bool hasSupportEmail() const { return m_state.hasSupportEmail(); }
    QString vpnLabel() const { return m_state.vpnLabel(); }
    bool logoShown() const;
    QUrl logoSource() const;
    bool logoToneKnown() const;
    qreal logoAspect() const;
    QString logoFailedUrlText() const { return m_logoFailedUrl.value_or(QString()); }

    // The plate colour behind the logo on `background`, or null when the logo
    // is not shown, its tone is unknown or it needs no plate.
    Q_INVOKABLE QVariant logoBandColor(const QColor &background) const;
    // Measures the current logo unless its tone is known or a measurement of
    // it is running; records the tone, or the URL as failed.
    Q_INVOKABLE void measureLogo();
    // A logo view could not show the image of `url`.
    Q_INVOKABLE void markLogoFailed(const QString &url);
    // Lets a failed logo be tried again (on resume).
    Q_INVOKABLE void clearLogoFailed();

    // "image://brandlogo/<id>" for a logo URL, and back.
    static QUrl imageSourceFor(const QString &logoUrl);
    static QString logoUrlFromImageId(const QString &id);

Q_SIGNALS:
    // A branding unequal to the previous one was published.
    void brandingChanged();
    void logoChanged();

private:
    struct Prepared
    {
        std::optional<LogoToneEntry> tone;
        std::optional<QString> failedUrl;
    };

    static QCoro::Task<> prepareLogo(QPointer<BrandingService> service, QPointer<LogoImageLoader> loader,
                                     std::shared_ptr<Prepared> prepared, Branding next);
    QCoro::Task<> runMeasurement(QString url);
    void publish(const Branding &branding);

    QPointer<BrandingService> m_service;
    QPointer<LogoImageLoader> m_loader;
    Session m_session;
    Branding m_state;
    std::optional<LogoToneEntry> m_logoTone;
    std::optional<QString> m_logoFailedUrl;
    QSet<QString> m_measuring;
};

} // namespace Corvane
