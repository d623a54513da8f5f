#include "landlayer.h"

#include "landmask.h"
#include "mapframe.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace Corvane {

namespace {

const QColor kBackdropCentre = QColor::fromRgba(0xFF0E1A33);
const QColor kBackdropEdge = QColor::fromRgba(0xFF060A14);
const QColor kLandDot = QColor::fromRgba(0x24C8D6F0);
// The gradient's centre sits this far above the middle, in half-heights.
constexpr double kBackdropLift = 0.2;
// Gradient radius relative to the shorter side.
constexpr double kBackdropRadius = 1.15;
constexpr double kDotRadius = 0.26; // of a pitch

} // namespace

LandLayer::LandLayer(const LandMask &mask, QQuickItem *parent)
    : ShownPaintedItem(parent)
    , m_mask(mask)
{
    setOpaquePainting(true);
    // Whole pixels, never scaled: nothing to smooth.
    setSmooth(false);
}

void LandLayer::setArcs(const QList<QPainterPath> &arcs, const QPen &pen)
{
    if (arcs == m_arcs && pen == m_arcPen)
        return;
    m_arcs = arcs;
    m_arcPen = pen;
    update();
}

void LandLayer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    ShownPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void LandLayer::paint(QPainter *painter)
{
    ++m_paintCount;
    const double w = width();
    const double h = height();

    const QPointF centre(w / 2, h / 2 * (1 - kBackdropLift));
    QRadialGradient backdrop(centre, kBackdropRadius * std::min(w, h));
    backdrop.setColorAt(0, kBackdropCentre);
    backdrop.setColorAt(1, kBackdropEdge);
    backdrop.setSpread(QGradient::PadSpread);
    painter->fillRect(QRectF(0, 0, w, h), backdrop);

    const MapFrame frame = MapFrame::forCanvas(size());
    const double radius = kDotRadius * frame.pitch;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(kLandDot);
    for (int row = 0; row < LandMask::rows; ++row) {
        const double y = frame.top + (row + 0.5) * frame.pitch;
        if (y < -frame.pitch || y > h + frame.pitch)
            continue;
        for (int column = 0; column < LandMask::columns; ++column) {
            if (!m_mask.isLand(row, column))
                continue;
            const double x = frame.left + (column + 0.5) * frame.pitch;
            if (x < -frame.pitch || x > w + frame.pitch)
                continue;
            painter->drawEllipse(QPointF(x, y), radius, radius);
        }
    }

    painter->setPen(m_arcPen);
    painter->setBrush(Qt::NoBrush);
    for (const QPainterPath &arc : std::as_const(m_arcs))
        painter->drawPath(arc);
}

} // namespace Corvane
