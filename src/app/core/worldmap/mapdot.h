#pragma once

#include "core/theme/shownpainteditem.h"

#include <QColor>

// One filled dot of the world map, painted once for its colour and radius
// and then only moved and faded: a comet's dots travel without a repaint.
class MapDot : public ShownPaintedItem
{
    Q_OBJECT

public:
    explicit MapDot(QQuickItem *parent = nullptr);

    void setLook(const QColor &colour, double radius);
    void setCentre(QPointF centre);

    void paint(QPainter *painter) override;

private:
    QColor m_colour;
    double m_radius = 0;
};
