#include "splashnavigator.h"

#include "core/router/router.h"
#include "providers/appcontext.h"
#include "services/apiservice.h"

SplashNavigator::SplashNavigator(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(delay);
    connect(&m_timer, &QTimer::timeout, this, &SplashNavigator::navigate);
    m_timer.start();
}

void SplashNavigator::setContext(AppContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    Q_EMIT contextChanged();
}

QString SplashNavigator::destinationFor(const std::optional<QString> &accessToken)
{
    return accessToken && !accessToken->isEmpty() ? signedInPath : signedOutPath;
}

void SplashNavigator::navigate()
{
    if (!m_context || m_done)
        return;
    m_done = true;
    Q_EMIT doneChanged();
    const QString target = destinationFor(m_context->apiService()->accessToken());
    // Replaces the splash page in the root stack; nothing may touch this
    // object afterwards, the page (and this with it) may be going away.
    m_context->router()->go(target);
}
