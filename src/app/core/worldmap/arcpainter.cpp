#include "arcpainter.h"

#include "overflowsurface.h"

#include <QPainter>

namespace Corvane {

namespace {

// Start and sweep in degrees, clockwise from the positive x axis: the first
// arc runs 0..216, the second 180..324, so they overlap between 180 and 216
// and leave a gap from 324 to 360.
constexpr double kFirstStart = 0;
constexpr double kFirstSweep = 216;
constexpr double kSecondStart = 180;
constexpr double kSecondSweep = 144;
constexpr double kAntialiasSlack = 1;

// QPainter counts angles counter-clockwise in 1/16 degree.
int painterAngle(double clockwiseDegrees)
{
    return int(-clockwiseDegrees * 16);
}

} // namespace

ArcPainter::ArcPainter(QQuickItem *parent)
    : QQuickItem(parent)
    , m_surface(new OverflowSurface(this, [this](QPainter *painter) { paintArcs(painter); }))
{}

void ArcPainter::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_surface->update();
    emit colorChanged();
}

void ArcPainter::setStrokeWidth(double width)
{
    if (width == m_strokeWidth)
        return;
    m_strokeWidth = width;
    placeSurface();
    emit strokeWidthChanged();
}

void ArcPainter::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        placeSurface();
}

void ArcPainter::placeSurface()
{
    const double reach = m_strokeWidth / 2 + kAntialiasSlack;
    m_surface->setOverflow(QMarginsF(reach, reach, reach, reach));
}

void ArcPainter::paintArcs(QPainter *painter) const
{
    const QRectF ellipse(0, 0, width(), height());
    QPen pen(m_color, m_strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawArc(ellipse, painterAngle(kFirstStart), painterAngle(kFirstSweep));
    painter->drawArc(ellipse, painterAngle(kSecondStart), painterAngle(kSecondSweep));
}

} // namespace Corvane
