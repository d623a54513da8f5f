#include "mapdot.h"

#include <QPainter>

#include <cmath>

namespace {
// Room for the antialiased edge.
constexpr double kEdge = 1;
} // namespace

MapDot::MapDot(QQuickItem *parent)
    : ShownPaintedItem(parent)
{
}

void MapDot::setLook(const QColor &colour, double radius)
{
    if (colour == m_colour && radius == m_radius)
        return;
    const QPointF centre = position() + QPointF(width() / 2, height() / 2);
    m_colour = colour;
    m_radius = radius;
    const double side = std::ceil(2 * (radius + kEdge));
    setSize({side, side});
    setCentre(centre);
    update();
}

void MapDot::setCentre(QPointF centre)
{
    setPosition(centre - QPointF(width() / 2, height() / 2));
}

void MapDot::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_colour);
    painter->drawEllipse(QPointF(width() / 2, height() / 2), m_radius, m_radius);
}
