#include "splashnavigator.h"

#include "core/router/router.h"
#include "services/apiservice.h"

namespace Corvane {

SplashNavigator::SplashNavigator(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(delay);
    connect(&m_timer, &QTimer::timeout, this, &SplashNavigator::navigate);
    m_timer.start();
}

ApiService *SplashNavigator::api() const
{
    return m_api;
}

Router *SplashNavigator::router() const
{
    return m_router;
}

void SplashNavigator::setApi(ApiService *api)
{
    if (m_api == api)
        return;
    m_api = api;
    Q_EMIT dependenciesChanged();
}

void SplashNavigator::setRouter(Router *router)
{
    if (m_router == router)
        return;
    m_router = router;
    Q_EMIT dependenciesChanged();
}

QString SplashNavigator::destinationFor(const std::optional<QString> &accessToken)
{
    return accessToken && !accessToken->isEmpty() ? signedInPath : signedOutPath;
}

void SplashNavigator::navigate()
{
    if (!m_api || !m_router || m_done || m_timer.isActive())
        return;
    if (!m_api->isRestored()) {
        connect(m_api, &ApiService::sessionChanged, this, &SplashNavigator::navigate, Qt::UniqueConnection);
        return;
    }
    m_done = true;
    Q_EMIT doneChanged();
    const QString target = destinationFor(m_api->accessToken());
    // Replaces the splash page in the root stack; nothing may touch this
    // object afterwards, the page (and this with it) may be going away.
    m_router->go(target);
}

} // namespace Corvane
