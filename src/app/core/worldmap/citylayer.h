#pragma once

#include "mapframe.h"
#include "worldcity.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QQuickItem>

namespace Corvane {

class CityMarkers;
class MapDot;

// The moving part of the world map: a comet running along each arc between
// cities, and a pulsing marker per city (the arcs themselves stand still and
// are drawn with the land). Each comet dot is a small item of its own, so a
// clock tick moves and fades dots without repainting them; the markers show
// pictures of their pulse drawn once. The layer covers the area its
// drawing can reach; the canvas size is given separately.
class CityLayer : public QQuickItem
{
    Q_OBJECT

public:
    explicit CityLayer(QQuickItem *parent = nullptr);

    void setCanvasSize(QSizeF size);
    void setCities(QList<WorldCity> cities, QList<WorldRoute> routes);
    void setAccent(const QColor &accent);
    void setClock(double clock);

    // The arcs on the canvas, and the pen they are stroked with.
    const QList<QPainterPath> &arcPaths() const { return m_arcPaths; }
    QPen arcPen() const;

    // How often the layer was brought to a clock value; benchmarks and tests
    // check it stays put while the map stands still.
    int tickCount() const { return m_tickCount; }

signals:
    void arcsChanged();

private:
    struct Arc
    {
        QPointF p0, p1, p2;
    };

    // Projects cities and arcs for the canvas and fits the layer around them.
    void layout();
    void applyClock();
    void applyLook();

    QSizeF m_canvas;
    QList<WorldCity> m_cities;
    QList<WorldRoute> m_routes;
    QColor m_accent;
    double m_clock = 0;

    MapFrame m_frame;
    QList<Arc> m_arcs;
    QList<QPainterPath> m_arcPaths;
    QList<MapDot *> m_dots;           // each arc's comet, head first
    CityMarkers *m_markers = nullptr; // cities far off the canvas left out
    QList<int> m_markerIndex;         // each marker's index in m_cities (sets its pulse phase)
    int m_tickCount = 0;
};

} // namespace Corvane
