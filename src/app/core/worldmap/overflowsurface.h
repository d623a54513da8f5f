#pragma once

#include "core/theme/shownpainteditem.h"

#include <QMarginsF>

#include <functional>

namespace Corvane {

// A painted child that reaches past its owner's edges by a margin, for
// drawings that deliberately spill over their canvas (dots on the rim of an
// orbit, the outer half of a stroke). Paints in the owner's coordinates.
class OverflowSurface : public Corvane::ShownPaintedItem
{
public:
    using Painter = std::function<void(QPainter *)>;

    OverflowSurface(QQuickItem *owner, Painter painter);

    // Places the surface around the owner's current size.
    void setOverflow(const QMarginsF &margins);

    void paint(QPainter *painter) override;

private:
    Painter m_painter;
    QMarginsF m_margins;
};

} // namespace Corvane
