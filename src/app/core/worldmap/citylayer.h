#pragma once

#include "core/theme/shownpainteditem.h"
#include "mapframe.h"
#include "worldcity.h"

#include <QColor>
#include <QList>
#include <QPainterPath>

// The moving part of the world map: arcs between cities with a comet running
// along each, and a pulsing marker per city. Repainted on every clock tick.
// The item covers only the area its drawing can reach, so each frame redraws
// as few pixels as possible; the canvas size is given separately.
class CityLayer : public ShownPaintedItem
{
    Q_OBJECT

public:
    explicit CityLayer(QQuickItem *parent = nullptr);

    void setCanvasSize(QSizeF size);
    void setCities(QList<WorldCity> cities, QList<WorldRoute> routes);
    void setAccent(const QColor &accent);
    void setClock(double clock);

    void paint(QPainter *painter) override;

    int paintCount() const { return m_paintCount; }

private:
    struct Arc
    {
        QPointF p0, p1, p2;
        QPainterPath path;
    };

    // Projects cities and arcs for the canvas and fits the item around them.
    void layout();

    QSizeF m_canvas;
    QList<WorldCity> m_cities;
    QList<WorldRoute> m_routes;
    QColor m_accent;
    double m_clock = 0;

    MapFrame m_frame;
    QList<Arc> m_arcs;
    QList<QPointF> m_points; // projected cities, those far off the canvas left out
    QList<int> m_pointIndex; // each point's index in m_cities (sets its pulse phase)
    int m_paintCount = 0;
};
