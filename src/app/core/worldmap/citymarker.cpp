/*
 * Computes the size and pulse steps of a city marker and paints its picture for one step. The
 * functions hold no state and depend on the pitch, so callers must use the same pitch for side(),
 * stepOf() and picture() or the results will not fit together.
 */
#include "citymarker.h"

#include "worldmapdata.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Corvane {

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

namespace CityMarker {

double reach(double pitch)
{
    // The ring at its widest plus a full pen width, of which the stroke needs half. At a pitch of
    // 10 this is 41 + 1.2 = 42.2, and side() gives 87.
    return (kRingRadius + kRingGrowth) * pitch + std::max(kRingWidth * pitch, kRingMinWidth);
}

int side(double pitch)
{
    // Odd, so the centre is a pixel's centre.
    return int(std::ceil(reach(pitch))) * 2 + 1;
}

int pulseSteps(double pitch)
{
    // At least one step, as picture() divides by this; a pitch of 10 gives 34.
    return std::max(1, int(std::round(kRingGrowth * pitch)));
}

int stepOf(double pulse, double pitch)
{
    const int steps = pulseSteps(pitch);
    // A pulse of exactly 1 would give step 34 of 34, so it is held at 33.
    return std::clamp(int(std::floor(pulse * steps)), 0, steps - 1);
}

QImage picture(const QColor &accent, double pitch, int step)
{
    const int size = side(pitch);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size / 2.0, size / 2.0);
    const double pulse = double(step) / pulseSteps(pitch);

    const double ringRadius = (kRingRadius + kRingGrowth * pulse) * pitch;
    painter.setPen(
        QPen(WorldMap::withOpacity(accent, (1 - pulse) * kRingOpacity), std::max(kRingWidth * pitch, kRingMinWidth)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, ringRadius, ringRadius);

    painter.setPen(Qt::NoPen);
    painter.setBrush(WorldMap::withOpacity(accent, kHaloOpacity));
    painter.drawEllipse(centre, kHaloRadius * pitch, kHaloRadius * pitch);
    painter.setBrush(accent);
    painter.drawEllipse(centre, kCoreRadius * pitch, kCoreRadius * pitch);
    return image;
}

} // namespace CityMarker

} // namespace Corvane
