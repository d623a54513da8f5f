#include "citymarker.h"

#include "worldmapdata.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Sizes are in pitches (one land-mask cell) unless said otherwise.
constexpr double kRingWidth = 0.12;
constexpr double kRingMinWidth = 1; // pixels
constexpr double kRingOpacity = 0.55;
constexpr double kRingRadius = 0.7;
constexpr double kRingGrowth = 3.4;
constexpr double kHaloRadius = 0.9;
constexpr double kHaloOpacity = 0.22;
constexpr double kCoreRadius = 0.42;

} // namespace

CityMarker::CityMarker(QQuickItem *parent)
    : ShownPaintedItem(parent)
{
}

double CityMarker::reach(double pitch)
{
    return (kRingRadius + kRingGrowth) * pitch + std::max(kRingWidth * pitch, kRingMinWidth);
}

void CityMarker::place(QPointF centre, double pitch)
{
    // On whole pixels, so the texture lands one to one and stays sharp.
    const double side = std::ceil(2 * reach(pitch)) + 1;
    const QPointF corner(std::floor(centre.x() - side / 2), std::floor(centre.y() - side / 2));
    if (pitch != m_pitch || centre - corner != m_centre) {
        m_pitch = pitch;
        m_centre = centre - corner;
        update();
    }
    setSize({side, side});
    setPosition(corner);
}

void CityMarker::setAccent(const QColor &accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    update();
}

void CityMarker::setPulse(double pulse)
{
    const double steps = std::max(1.0, std::round(kRingGrowth * m_pitch));
    pulse = std::floor(pulse * steps) / steps;
    if (pulse == m_pulse)
        return;
    m_pulse = pulse;
    update();
}

void CityMarker::paint(QPainter *painter)
{
    const QPointF centre = m_centre;
    painter->setRenderHint(QPainter::Antialiasing);

    const double ringRadius = (kRingRadius + kRingGrowth * m_pulse) * m_pitch;
    painter->setPen(QPen(WorldMap::withOpacity(m_accent, (1 - m_pulse) * kRingOpacity), std::max(kRingWidth * m_pitch, kRingMinWidth)));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(centre, ringRadius, ringRadius);

    painter->setPen(Qt::NoPen);
    painter->setBrush(WorldMap::withOpacity(m_accent, kHaloOpacity));
    painter->drawEllipse(centre, kHaloRadius * m_pitch, kHaloRadius * m_pitch);
    painter->setBrush(m_accent);
    painter->drawEllipse(centre, kCoreRadius * m_pitch, kCoreRadius * m_pitch);
}
