#include "userpositionnotifier.h"

#include "core/platform/preferencesstore.h"
#include "services/apiservice.h"
#include "services/vpnstatussource.h"
#include "core/platform/preferencekeys.h"

#include <QCoroFuture>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>

#include <stdexcept>

namespace Corvane {

namespace {} // namespace

UserPositionNotifier::UserPositionNotifier(ApiService *api, PreferencesStore *preferences, VpnStatusSource *vpnStatus,
                                           QObject *parent, UserPositionTimings timings)
    : QObject(parent)
    , m_api(api)
    , m_preferences(preferences)
    , m_vpnStatus(vpnStatus)
    , m_timings(timings)
{}

QVariant UserPositionNotifier::positionValue() const
{
    if (!m_position)
        return QVariant();
    return m_position->toJson().toVariantMap();
}

QCoro::Task<std::optional<GeoPosition>> UserPositionNotifier::resolve()
{
    return m_resolving.run([this] { return doResolve(); });
}

QCoro::Task<std::optional<GeoPosition>> UserPositionNotifier::doResolve()
{
    QPointer<UserPositionNotifier> self(this);
    const auto stillMounted = [&self] { return self && self->m_mounted; };

    try {
        if (!m_loadedFromCache) {
            m_loadedFromCache = true;
            const QString cached = m_preferences->getString(PreferenceKeys::vpnLastPosition).value_or(QString());
            if (!cached.isEmpty()) {
                QJsonParseError parseError;
                const QJsonDocument document = QJsonDocument::fromJson(cached.toUtf8(), &parseError);
                if (parseError.error != QJsonParseError::NoError)
                    throw std::runtime_error("stored position: " + parseError.errorString().toStdString());
                const GeoPosition stored = GeoPosition::fromJson(document.object());
                if (m_mounted && stored.isKnown())
                    setPosition(stored);
            }
        }

        if (!m_mounted || m_resolvedFromNetwork)
            co_return state();
        if (!m_api->isLoggedIn())
            co_return state();
        if (m_lastAttemptAt && m_lastAttemptAt->elapsed() < m_timings.retryPause.count())
            co_return state();

        // A lookup through the tunnel would report the VPN server's location.
        if (m_vpnStatus->status() != VpnConnectionStatus::disconnected)
            co_return state();
        const VpnConnectionStatus refreshed = co_await m_vpnStatus->refreshStatus();
        if (!stillMounted())
            co_return std::nullopt;
        if (refreshed != VpnConnectionStatus::disconnected)
            co_return state();

        m_lastAttemptAt.emplace();
        m_lastAttemptAt->start();
        const GeoPosition answer = co_await m_api->geoip(m_timings.lookupLimit);
        if (!stillMounted())
            co_return self ? state() : std::nullopt;
        if (m_vpnStatus->status() == VpnConnectionStatus::connected)
            co_return state();

        m_resolvedFromNetwork = true;
        if (answer.isKnown()) {
            setPosition(answer);
            m_preferences->setString(PreferenceKeys::vpnLastPosition,
                                     QString::fromUtf8(QJsonDocument(answer.toJson()).toJson(QJsonDocument::Compact)));
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] position lookup failed:" << error.what();
    }
    if (!stillMounted())
        co_return std::nullopt;
    co_return state();
}

void UserPositionNotifier::setPosition(const GeoPosition &position)
{
    m_position = position;
    Q_EMIT positionChanged();
}

} // namespace Corvane
