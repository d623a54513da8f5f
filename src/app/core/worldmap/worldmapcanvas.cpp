#include "worldmapcanvas.h"

#include "citylayer.h"
#include "landlayer.h"
#include "landmask.h"
#include "livecitylist.h"
#include "worldmapdata.h"

#include <QEvent>
#include <QQuickWindow>

#include <cmath>

namespace Corvane {

WorldMapCanvas::WorldMapCanvas(QQuickItem *parent)
    : QQuickItem(parent)
    , m_land(new LandLayer(LandMask::shipped(), this))
    , m_cityLayer(new CityLayer(this))
{
    connect(m_cityLayer, &CityLayer::arcsChanged, this,
            [this] { m_land->setArcs(m_cityLayer->arcPaths(), m_cityLayer->arcPen()); });
    m_cityLayer->setAccent(m_accent);

    m_ticker.setInterval(1000 / ticksPerSecond);
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &WorldMapCanvas::tick);

    updateCities();
}

WorldMapCanvas::~WorldMapCanvas()
{
    m_ticker.stop();
    watchWindow(nullptr);
}

void WorldMapCanvas::setAccent(const QColor &accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    m_cityLayer->setAccent(accent);
    emit accentChanged();
}

void WorldMapCanvas::setLiveCities(LiveCityList *list)
{
    if (list == m_liveCities)
        return;
    disconnect(m_liveConnection);
    m_liveCities = list;
    if (list) {
        m_liveConnection = connect(list, &LiveCityList::citiesChanged, this, &WorldMapCanvas::updateCities);
        // Every new map tries again when an earlier load failed.
        if (isComponentComplete())
            list->load();
    }
    updateCities();
    emit liveCitiesChanged();
}

void WorldMapCanvas::setReducedMotion(bool reduced)
{
    if (reduced == m_reducedMotion)
        return;
    m_reducedMotion = reduced;
    if (isComponentComplete())
        updateMotion();
    emit reducedMotionChanged();
}

bool WorldMapCanvas::isRunning() const
{
    return m_ticker.isActive();
}

void WorldMapCanvas::componentComplete()
{
    QQuickItem::componentComplete();
    if (m_liveCities)
        m_liveCities->load();
    updateMotion();
}

void WorldMapCanvas::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size())
        return;
    m_land->setSize(newGeometry.size());
    m_cityLayer->setCanvasSize(newGeometry.size());
}

void WorldMapCanvas::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        watchWindow(value.window);
    if ((change == ItemSceneChange || change == ItemVisibleHasChanged) && isComponentComplete())
        updateMotion();
}

void WorldMapCanvas::watchWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    disconnect(m_visibilityConnection);
    m_window = window;
    if (window) {
        // Exposure (shown, covered, minimised) arrives as expose events.
        window->installEventFilter(this);
        m_visibilityConnection = connect(window, &QWindow::visibilityChanged, this, &WorldMapCanvas::updateMotion);
    }
}

bool WorldMapCanvas::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Expose && isComponentComplete())
        updateMotion();
    return QQuickItem::eventFilter(watched, event);
}

bool WorldMapCanvas::isSeen() const
{
    return isVisible() && m_window && m_window->isExposed() && m_window->visibility() != QWindow::Minimized
        && m_window->visibility() != QWindow::Hidden;
}

void WorldMapCanvas::tick()
{
    // From the time passed, so a late tick does not slow the motion down.
    const double turns = double(m_sinceStart.elapsed()) / clockPeriodMs;
    setClock(std::fmod(m_startClock + turns, 1.0));
}

void WorldMapCanvas::setClock(double clock)
{
    if (clock == m_clock)
        return;
    m_clock = clock;
    m_cityLayer->setClock(clock);
    emit clockChanged();
}

void WorldMapCanvas::updateMotion()
{
    const bool wasRunning = isRunning();
    if (m_reducedMotion) {
        m_ticker.stop();
        setClock(stillClock);
    } else if (!isSeen()) {
        // Where it stopped is where it goes on from.
        m_ticker.stop();
    } else if (!wasRunning) {
        m_startClock = m_clock;
        m_sinceStart.start();
        m_ticker.start();
    }
    if (isRunning() != wasRunning)
        emit runningChanged();
}

void WorldMapCanvas::updateCities()
{
    const bool live = m_liveCities && m_liveCities->isAvailable();
    QList<WorldCity> cities = live ? *m_liveCities->cities() : WorldMap::builtinCities();
    if (m_citiesSet && live == m_showingLive && cities == m_cities)
        return;
    m_citiesSet = true;
    m_showingLive = live;
    m_routes = live ? WorldMap::routesFor(cities) : WorldMap::builtinRoutes();
    m_cities = std::move(cities);
    m_cityLayer->setCities(m_cities, m_routes);
    emit citiesChanged();
}

} // namespace Corvane
