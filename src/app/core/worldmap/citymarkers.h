#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QQuickItem>

namespace Corvane {

// Every city marker of the world map, in one item. The pictures of a pulse
// are drawn once per look (CityMarker) into one texture, and each city
// shows the picture of its step: a tick repaints nothing, and the
// renderer draws all cities in one batch (a painted item per city cost a
// texture and a draw call each, every frame).
class CityMarkers : public QQuickItem
{
    Q_OBJECT

public:
    explicit CityMarkers(QQuickItem *parent = nullptr);

    // The cities' centres in this item, and the pitch the markers are sized by.
    void setCities(const QList<QPointF> &centres, double pitch);
    void setAccent(const QColor &accent);
    // Each city's pulse (0..1), in the order of the centres.
    void setPulses(const QList<double> &pulses);

    // The pulse step each city is drawn at.
    const QList<int> &steps() const { return m_steps; }

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    QList<QPoint> m_corners; // each picture's top left, on whole pixels
    QList<int> m_steps;
    double m_pitch = 0;
    QColor m_accent;
    bool m_lookChanged = true;
};

} // namespace Corvane
