#pragma once

#include "core/theme/shownpainteditem.h"

class LandMask;

// The still part of the world map: the dark radial backdrop and one dot per
// land cell. Painted once per size; the animation never touches it.
class LandLayer : public ShownPaintedItem
{
    Q_OBJECT

public:
    explicit LandLayer(const LandMask &mask, QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;

    // How often paint() ran; benchmarks and tests check it stays put.
    int paintCount() const { return m_paintCount; }

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    const LandMask &m_mask;
    int m_paintCount = 0;
};
