#include "settledmemoryrelease.h"

#include "core/router/router.h"

#include <QQmlEngine>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Corvane {

SettledMemoryRelease::SettledMemoryRelease(Router *router, QQmlEngine *engine, std::chrono::milliseconds quietTime,
                                           QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietTime);
    connect(&m_quiet, &QTimer::timeout, this, &SettledMemoryRelease::release);
    // A page is destroyed only when the stack it was on changes.
    const auto restart = [this] { m_quiet.start(); };
    connect(router, &Router::pagesChanged, this, restart);
    connect(router, &Router::branchesChanged, this, restart);
}

void SettledMemoryRelease::release()
{
    if (!m_engine)
        return;
    // Objects of the pages that were left may still wait for their deferred
    // deletion or for the collector; types in use are never dropped.
    m_engine->collectGarbage();
    m_engine->trimComponentCache();
#if defined(__GLIBC__)
    // The allocator keeps freed pages for reuse; hand them back instead.
    malloc_trim(0);
#endif
    ++m_releases;
    Q_EMIT released();
}

} // namespace Corvane
