#pragma once

#include "core/theme/shownpainteditem.h"

#include <QList>
#include <QPainterPath>
#include <QPen>

namespace Corvane {

class LandMask;

// The still part of the world map: the dark radial backdrop, one dot per
// land cell and the faint arcs between cities. Painted once per size (and
// when the arcs change); the animation never touches it. It covers the whole
// window, so every frame draws it: a texture one to one with the pixels, read
// without filtering, is the cheapest thing a renderer can draw there.
class LandLayer : public Corvane::ShownPaintedItem
{
    Q_OBJECT

public:
    explicit LandLayer(const LandMask &mask, QQuickItem *parent = nullptr);

    void setArcs(const QList<QPainterPath> &arcs, const QPen &pen);

    void paint(QPainter *painter) override;

    // How often paint() ran; benchmarks and tests check it stays put.
    int paintCount() const { return m_paintCount; }

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    const LandMask &m_mask;
    QList<QPainterPath> m_arcs;
    QPen m_arcPen;
    int m_paintCount = 0;
};

} // namespace Corvane
