#pragma once

#include "corvaneappexport.h"
#include "branding.h"
#include "logotone.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace Corvane {

class PreferencesStore;

// Loads the reseller's branding from the preferences cache, fetches it from
// the backend, applies and caches it, and remembers the measured tone of its
// logo. One instance per process: created by the entry point and handed to
// whoever needs it.
class CORVANE_APP_TESTS_EXPORT BrandingService : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultRequestTimeout{8000};

    // A fresh access token, or nothing when the session could not be renewed.
    using TokenRefresher = std::function<QCoro::Task<std::optional<QString>>()>;
    // Runs with a new branding before it is applied.
    using NewBrandingStep = std::function<QCoro::Task<>(const Branding &)>;

    // `apiBaseUrl` ends in "/api"; the branding is fetched from its "/branding".
    BrandingService(QUrl apiBaseUrl, PreferencesStore *preferences, QObject *parent = nullptr,
                    std::chrono::milliseconds requestTimeout = defaultRequestTimeout);
    ~BrandingService() override;

    const Branding &current() const { return m_current; }

    // The cached branding (and its logo tone), or the neutral one.
    QCoro::Task<Branding> load();
    // Fetches the branding with `accessToken` and applies it when it changed.
    // Every failure keeps the current branding; the result is the branding in
    // force afterwards.
    QCoro::Task<Branding> refresh(std::optional<QString> accessToken, NewBrandingStep onNewBranding = {},
                                  TokenRefresher tokenRefresher = {});
    QCoro::Task<> apply(Branding branding);
    QCoro::Task<> rememberLogoTone(QString url, LogoTone tone);
    std::optional<LogoTone> logoToneFor(const std::optional<QString> &url) const;
    // Back to the neutral branding; a refresh already running gives up.
    QCoro::Task<> reset();

private:
    struct Response
    {
        int status = 0;
        QByteArray body;
    };

    QCoro::Task<Response> fetch(QString accessToken);
    void forgetLogoTone();

    QUrl m_apiBaseUrl;
    PreferencesStore *m_preferences;
    std::chrono::milliseconds m_requestTimeout;
    QNetworkAccessManager *m_network;
    Branding m_current;
    quint64 m_generation = 0;
    std::optional<QString> m_toneUrl;
    std::optional<LogoTone> m_tone;
};

} // namespace Corvane
