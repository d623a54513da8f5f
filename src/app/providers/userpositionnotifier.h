#pragma once

#include "corvaneappexport.h"
#include "core/async/singleflight.h"
#include "models/geoposition.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <chrono>
#include <optional>

namespace Corvane {

class ApiService;
class PreferencesStore;
class VpnStatusSource;

struct UserPositionTimings
{
    // A failed lookup is not tried again sooner than this.
    std::chrono::milliseconds retryPause{60000};
    // Limit on one geo-IP lookup.
    std::chrono::milliseconds lookupLimit{5000};
};

// Roughly where the user is: the position stored by the previous run first,
// then at most one geo-IP answer from the backend per run, looked up only
// while signed in and with the tunnel down.
class CORVANE_APP_TESTS_EXPORT UserPositionNotifier : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")
    // Absent (invalid) until known; then a map with "country_code", "lat", "lon".
    Q_PROPERTY(QVariant position READ positionValue NOTIFY positionChanged)

public:
    UserPositionNotifier(ApiService *api, PreferencesStore *preferences, VpnStatusSource *vpnStatus,
                         QObject *parent = nullptr, UserPositionTimings timings = {});

    const std::optional<GeoPosition> &position() const { return m_position; }
    QVariant positionValue() const;

    // The best position known after at most one lookup. Callers that arrive
    // while a lookup runs share it.
    QCoro::Task<std::optional<GeoPosition>> resolve();

    // After this the holder no longer changes its state.
    void dispose() { m_mounted = false; }

Q_SIGNALS:
    void positionChanged();

private:
    QCoro::Task<std::optional<GeoPosition>> doResolve();
    void setPosition(const GeoPosition &position);
    // A copy to co_return: QCoro 0.8 moves from a co_returned member.
    std::optional<GeoPosition> state() const { return m_position; }

    ApiService *m_api;
    PreferencesStore *m_preferences;
    VpnStatusSource *m_vpnStatus;
    UserPositionTimings m_timings;
    std::optional<GeoPosition> m_position;
    bool m_loadedFromCache = false;
    bool m_resolvedFromNetwork = false;
    std::optional<QElapsedTimer> m_lastAttemptAt;
    SingleFlight<std::optional<GeoPosition>> m_resolving;
    bool m_mounted = true;
};

} // namespace Corvane
