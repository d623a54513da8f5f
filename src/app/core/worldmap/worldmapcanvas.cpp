#include "worldmapcanvas.h"

#include "citylayer.h"
#include "landlayer.h"
#include "landmask.h"
#include "livecitylist.h"
#include "worldmapdata.h"

WorldMapCanvas::WorldMapCanvas(QQuickItem *parent)
    : QQuickItem(parent)
    , m_land(new LandLayer(LandMask::shipped(), this))
    , m_cityLayer(new CityLayer(this))
{
    m_cityLayer->setAccent(m_accent);

    m_clockAnimation.setStartValue(0.0);
    m_clockAnimation.setEndValue(1.0);
    m_clockAnimation.setDuration(clockPeriodMs);
    m_clockAnimation.setLoopCount(-1);
    connect(&m_clockAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setClock(value.toDouble()); });
    connect(&m_clockAnimation, &QAbstractAnimation::stateChanged, this, &WorldMapCanvas::runningChanged);

    updateCities();
}

WorldMapCanvas::~WorldMapCanvas()
{
    m_clockAnimation.stop();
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
    return m_clockAnimation.state() == QAbstractAnimation::Running;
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
    if (m_reducedMotion) {
        m_clockAnimation.stop();
        setClock(stillClock);
    } else if (!isRunning()) {
        m_clockAnimation.start();
    }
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
