#include "orbitpainter.h"

#include "overflowsurface.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Corvane {

namespace {

constexpr int kDots = 3;
constexpr double kDotRadius = 3;
constexpr double kDotShrink = 0.5;
constexpr double kDotFade = 0.25;
constexpr double kAntialiasSlack = 1;

} // namespace

OrbitPainter::OrbitPainter(QQuickItem *parent)
    : QQuickItem(parent)
    , m_surface(new OverflowSurface(this, [this](QPainter *painter) { paintOrbit(painter); }))
{}

void OrbitPainter::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    m_surface->update();
    emit progressChanged();
}

void OrbitPainter::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_surface->update();
    emit colorChanged();
}

void OrbitPainter::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size())
        return;
    // The orbit's radius is half the width in both directions.
    const double side = kDotRadius + kAntialiasSlack;
    const double vertical = side + std::max(0.0, (newGeometry.width() - newGeometry.height()) / 2);
    m_surface->setOverflow(QMarginsF(side, vertical, side, vertical));
}

void OrbitPainter::paintOrbit(QPainter *painter) const
{
    constexpr double turn = 2 * std::numbers::pi;
    const double w = width();
    const double h = height();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (int i = 0; i < kDots; ++i) {
        const double angle = turn * i / kDots + turn * m_progress;
        const QPointF centre(w / 2 + std::cos(angle) * w / 2, h / 2 + std::sin(angle) * w / 2);
        QColor colour = m_color;
        colour.setAlphaF(float(m_color.alphaF() * (1 - kDotFade * i)));
        painter->setBrush(colour);
        const double radius = kDotRadius - kDotShrink * i;
        painter->drawEllipse(centre, radius, radius);
    }
}

} // namespace Corvane
