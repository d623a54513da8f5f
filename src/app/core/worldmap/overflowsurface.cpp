#include "overflowsurface.h"

#include <QPainter>

namespace Corvane {

OverflowSurface::OverflowSurface(QQuickItem *owner, Painter painter)
    : ShownPaintedItem(owner)
    , m_painter(std::move(painter))
{
    setAntialiasing(true);
}

void OverflowSurface::setOverflow(const QMarginsF &margins)
{
    m_margins = margins;
    const QQuickItem *owner = parentItem();
    const QRectF area = QRectF(0, 0, owner->width(), owner->height()).marginsAdded(margins).toAlignedRect();
    setPosition(area.topLeft());
    setSize(area.size());
    update();
}

void OverflowSurface::paint(QPainter *painter)
{
    painter->translate(-x(), -y());
    m_painter(painter);
}

} // namespace Corvane
