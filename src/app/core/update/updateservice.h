#pragma once

#include "corvaneappexport.h"
#include "core/platform/appversion.h"
#include "core/update/updateinfo.h"
#include "core/async/singleflight.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace Corvane {

class PreferencesStore;

enum class UpdateCheckStatus { throttled, upToDate, available, failed };

struct UpdateCheckResult
{
    UpdateCheckStatus status = UpdateCheckStatus::failed;
    // Present for upToDate and available.
    std::optional<UpdateInfo> info;
    std::optional<AppVersion> installed;
};

// Asks the backend which build of the client is current and remembers when
// it last did. Checks are throttled to one per six hours unless forced or a
// required update (or one the user started) is pending. Callers that arrive
// while a check runs share it.
class CORVANE_APP_TESTS_EXPORT UpdateService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")

public:
    static constexpr qint64 throttleMs = 6 * 60 * 60 * 1000;
    static constexpr std::chrono::milliseconds requestLimit{10000};

    struct Config
    {
        QUrl baseUrl;
        // The release channel the backend is asked about.
        QString platform = defaultPlatform();
        std::function<AppVersion()> installedVersion = &AppVersion::fromPlatform;
        // Milliseconds since the epoch.
        std::function<qint64()> clock{};
        std::chrono::milliseconds requestLimit = UpdateService::requestLimit;
    };

    // "macos" on macOS, "linux" elsewhere.
    static QString defaultPlatform();

    UpdateService(Config config, PreferencesStore *preferences, QObject *parent = nullptr);

    QUrl endpoint() const;
    // `force` ignores the six-hour limit.
    QCoro::Task<UpdateCheckResult> check(bool force);
    // The next check is not throttled.
    void markUpdateStarted();
    // An optional update waits for the next unthrottled check.
    void markPostponed();

private:
    QCoro::Task<UpdateCheckResult> runCheck(bool force);
    QCoro::Task<std::optional<QJsonObject>> fetch();
    void setPending(bool pending);

    Config m_config;
    PreferencesStore *m_preferences;
    QNetworkAccessManager *m_network = nullptr;
    SingleFlight<UpdateCheckResult> m_flight;
};

} // namespace Corvane
