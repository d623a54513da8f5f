#include "citylayer.h"

#include "worldmapdata.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Sizes are in pitches (one land-mask cell) unless said otherwise.
constexpr double kArcLift = 0.22;      // control point above the chord, of its length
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
constexpr double kCometFade = 8;        // fade in and out near the ends
constexpr double kCityMargin = 40;      // pixels beyond the canvas where cities still count
constexpr double kPulseStagger = 0.137;
constexpr double kPulsesPerTurn = 2;
constexpr double kRingWidth = 0.12;
constexpr double kRingMinWidth = 1;     // pixels
constexpr double kRingOpacity = 0.55;
constexpr double kRingRadius = 0.7;
constexpr double kRingGrowth = 3.4;
constexpr double kHaloRadius = 0.9;
constexpr double kHaloOpacity = 0.22;
constexpr double kCoreRadius = 0.42;

QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(colour.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

} // namespace

CityLayer::CityLayer(QQuickItem *parent)
    : ShownPaintedItem(parent)
{
    setAntialiasing(true);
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
    update();
}

void CityLayer::setClock(double clock)
{
    if (clock == m_clock)
        return;
    m_clock = clock;
    update();
}

void CityLayer::layout()
{
    m_frame = MapFrame::forCanvas(m_canvas);
    const double pitch = m_frame.pitch;
    QRectF reach;

    m_arcs.clear();
    const double cometReach = kCometRadius * pitch;
    for (const WorldRoute &route : std::as_const(m_routes)) {
        if (route.from < 0 || route.from >= m_cities.size() || route.to < 0 || route.to >= m_cities.size())
            continue;
        Arc arc;
        arc.p0 = m_frame.project(m_cities[route.from]);
        arc.p2 = m_frame.project(m_cities[route.to]);
        const QPointF chord = arc.p2 - arc.p0;
        const double length = std::hypot(chord.x(), chord.y());
        arc.p1 = (arc.p0 + arc.p2) / 2 - QPointF(0, kArcLift * length);
        arc.path.moveTo(arc.p0);
        arc.path.quadTo(arc.p1, arc.p2);
        reach |= arc.path.controlPointRect().adjusted(-cometReach, -cometReach, cometReach, cometReach);
        m_arcs.append(arc);
    }

    m_points.clear();
    m_pointIndex.clear();
    const double cityReach = (kRingRadius + kRingGrowth) * pitch + std::max(kRingWidth * pitch, kRingMinWidth);
    for (int j = 0; j < m_cities.size(); ++j) {
        const QPointF p = m_frame.project(m_cities[j]);
        if (p.x() < -kCityMargin || p.x() > m_canvas.width() + kCityMargin)
            continue;
        m_points.append(p);
        m_pointIndex.append(j);
        reach |= QRectF(p.x() - cityReach, p.y() - cityReach, 2 * cityReach, 2 * cityReach);
    }

    // Nothing outside the canvas is ever seen; whole pixels keep the texture sharp.
    const QRect area = reach.intersected(QRectF(QPointF(0, 0), m_canvas)).toAlignedRect();
    setPosition(area.topLeft());
    setSize(area.size());
    update();
}

void CityLayer::paint(QPainter *painter)
{
    ++m_paintCount;
    const double pitch = m_frame.pitch;
    painter->setRenderHint(QPainter::Antialiasing);
    // Draw in canvas coordinates.
    painter->translate(-x(), -y());

    const QPen arcPen(withOpacity(m_accent, kArcOpacity), std::max(kArcWidth * pitch, kArcMinWidth));
    for (qsizetype k = 0; k < m_arcs.size(); ++k) {
        const Arc &arc = m_arcs[k];
        painter->setPen(arcPen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(arc.path);

        const double phase = std::fmod(kCometStagger * double(k) + kCometCycle * m_clock, kCometCycle);
        if (phase > 1)
            continue;
        painter->setPen(Qt::NoPen);
        for (int m = 0; m < kCometDots; ++m) {
            const double s = phase - kCometSpacing * m;
            if (s < 0)
                break;
            const double fade = std::min(1.0, kCometFade * std::min(s, 1 - s));
            painter->setBrush(withOpacity(m_accent, (kCometOpacity - kCometOpacityStep * m) * fade));
            const double r = (kCometRadius - kCometRadiusStep * m) * pitch;
            painter->drawEllipse(WorldMap::bezier(arc.p0, arc.p1, arc.p2, s), r, r);
        }
    }

    const double ringWidth = std::max(kRingWidth * pitch, kRingMinWidth);
    const double haloRadius = kHaloRadius * pitch;
    const double coreRadius = kCoreRadius * pitch;
    const QColor halo = withOpacity(m_accent, kHaloOpacity);
    for (qsizetype i = 0; i < m_points.size(); ++i) {
        const QPointF p = m_points[i];
        const double pulse = std::fmod(kPulseStagger * m_pointIndex[i] + kPulsesPerTurn * m_clock, 1.0);
        const double ringRadius = (kRingRadius + kRingGrowth * pulse) * pitch;
        painter->setPen(QPen(withOpacity(m_accent, (1 - pulse) * kRingOpacity), ringWidth));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(p, ringRadius, ringRadius);

        painter->setPen(Qt::NoPen);
        painter->setBrush(halo);
        painter->drawEllipse(p, haloRadius, haloRadius);
        painter->setBrush(m_accent);
        painter->drawEllipse(p, coreRadius, coreRadius);
    }
}
