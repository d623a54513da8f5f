#pragma once

#include <QColor>
#include <QQuickItem>

namespace Corvane {

// One filled dot of the world map, drawn once for its colour and radius
// and then only moved and faded: a comet's dots travel without a repaint.
class MapDot : public QQuickItem
{
    Q_OBJECT

public:
    explicit MapDot(QQuickItem *parent = nullptr);

    void setLook(const QColor &colour, double radius);
    void setCentre(QPointF centre);

    // The dot as it is drawn, for a side of side pixels.
    static QImage picture(const QColor &colour, double radius, int side);

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    QColor m_colour;
    double m_radius = 0;
    bool m_lookChanged = true;
};

} // namespace Corvane
