#include "citylayer.h"

#include "citymarker.h"
#include "citymarkers.h"
#include "mapdot.h"
#include "worldmapdata.h"

#include <QPen>

#include <algorithm>
#include <cmath>

namespace Corvane {

namespace {

// Sizes are in pitches (one land-mask cell) unless said otherwise.
constexpr double kArcLift = 0.22; // control point above the chord, of its length
constexpr double kArcOpacity = 0.10;
constexpr double kArcWidth = 0.08;
constexpr double kArcMinWidth = 0.8;   // pixels
constexpr double kCometCycle = 1.6;    // clock turns per comet cycle; it travels during 1 of them
constexpr double kCometStagger = 0.29; // phase offset between routes
constexpr int kCometDots = 4;
constexpr double kCometSpacing = 0.025;
constexpr double kCometRadius = 0.36;
constexpr double kCometRadiusStep = 0.06;
constexpr double kCometOpacity = 0.95;
constexpr double kCometOpacityStep = 0.22;
constexpr double kCometFade = 8;   // fade in and out near the ends
constexpr double kCityMargin = 40; // pixels beyond the canvas where cities still count
constexpr double kPulseStagger = 0.137;
constexpr double kPulsesPerTurn = 2;

} // namespace

CityLayer::CityLayer(QQuickItem *parent)
    : QQuickItem(parent)
    , m_markers(new CityMarkers(this))
{
    // The cities are drawn over the comets that leave and reach them.
    m_markers->setZ(1);
}

void CityLayer::setCanvasSize(QSizeF size)
{
    if (size == m_canvas)
        return;
    m_canvas = size;
    layout();
}

void CityLayer::setCities(QList<WorldCity> cities, QList<WorldRoute> routes)
{
    m_cities = std::move(cities);
    m_routes = std::move(routes);
    layout();
}

void CityLayer::setAccent(const QColor &accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    applyLook();
    emit arcsChanged();
}

void CityLayer::setClock(double clock)
{
    if (clock == m_clock)
        return;
    m_clock = clock;
    applyClock();
}

QPen CityLayer::arcPen() const
{
    return QPen(WorldMap::withOpacity(m_accent, kArcOpacity), std::max(kArcWidth * m_frame.pitch, kArcMinWidth));
}

void CityLayer::layout()
{
    m_frame = MapFrame::forCanvas(m_canvas);
    const double pitch = m_frame.pitch;
    QRectF reach;

    m_arcs.clear();
    m_arcPaths.clear();
    const double cometReach = kCometRadius * pitch + 1;
    for (const WorldRoute &route : std::as_const(m_routes)) {
        if (route.from < 0 || route.from >= m_cities.size() || route.to < 0 || route.to >= m_cities.size())
            continue;
        Arc arc;
        arc.p0 = m_frame.project(m_cities[route.from]);
        arc.p2 = m_frame.project(m_cities[route.to]);
        const QPointF chord = arc.p2 - arc.p0;
        const double length = std::hypot(chord.x(), chord.y());
        arc.p1 = (arc.p0 + arc.p2) / 2 - QPointF(0, kArcLift * length);
        QPainterPath path(arc.p0);
        path.quadTo(arc.p1, arc.p2);
        reach |= path.controlPointRect().adjusted(-cometReach, -cometReach, cometReach, cometReach);
        m_arcs.append(arc);
        m_arcPaths.append(path);
    }

    QList<QPointF> points;
    m_markerIndex.clear();
    const double cityReach = CityMarker::reach(pitch);
    for (int j = 0; j < m_cities.size(); ++j) {
        const QPointF p = m_frame.project(m_cities[j]);
        if (p.x() < -kCityMargin || p.x() > m_canvas.width() + kCityMargin)
            continue;
        points.append(p);
        m_markerIndex.append(j);
        reach |= QRectF(p.x() - cityReach, p.y() - cityReach, 2 * cityReach, 2 * cityReach);
    }

    // Nothing outside the canvas is ever seen.
    const QRect area = reach.intersected(QRectF(QPointF(0, 0), m_canvas)).toAlignedRect();
    setPosition(area.topLeft());
    setSize(area.size());

    while (m_dots.size() < m_arcs.size() * kCometDots)
        m_dots.append(new MapDot(this));
    while (m_dots.size() > m_arcs.size() * kCometDots)
        delete m_dots.takeLast();
    m_markers->setSize(area.size());
    for (QPointF &point : points)
        point -= position();
    m_markers->setCities(points, pitch);

    applyLook();
    applyClock();
    emit arcsChanged();
}

void CityLayer::applyLook()
{
    const double pitch = m_frame.pitch;
    for (qsizetype i = 0; i < m_dots.size(); ++i) {
        const int m = int(i % kCometDots);
        m_dots[i]->setLook(m_accent, (kCometRadius - kCometRadiusStep * m) * pitch);
    }
    m_markers->setAccent(m_accent);
}

void CityLayer::applyClock()
{
    ++m_tickCount;
    const QPointF origin = position();
    for (qsizetype k = 0; k < m_arcs.size(); ++k) {
        const Arc &arc = m_arcs[k];
        const double phase = std::fmod(kCometStagger * double(k) + kCometCycle * m_clock, kCometCycle);
        bool trailing = phase <= 1;
        for (int m = 0; m < kCometDots; ++m) {
            MapDot *dot = m_dots[k * kCometDots + m];
            const double s = phase - kCometSpacing * m;
            trailing = trailing && s >= 0;
            if (!trailing) {
                dot->setVisible(false);
                continue;
            }
            const double fade = std::min(1.0, kCometFade * std::min(s, 1 - s));
            dot->setCentre(WorldMap::bezier(arc.p0, arc.p1, arc.p2, s) - origin);
            dot->setOpacity(std::clamp((kCometOpacity - kCometOpacityStep * m) * fade, 0.0, 1.0));
            dot->setVisible(true);
        }
    }
    QList<double> pulses;
    pulses.reserve(m_markerIndex.size());
    for (const int city : std::as_const(m_markerIndex))
        pulses.append(std::fmod(kPulseStagger * city + kPulsesPerTurn * m_clock, 1.0));
    m_markers->setPulses(pulses);
}

} // namespace Corvane
