#include "focusringpainter.h"

#include <QPainter>

#include <algorithm>

namespace Corvane {

FocusRingPainter::FocusRingPainter(QQuickItem *parent)
    : ShownPaintedItem(parent)
{
    setAntialiasing(true);
}

void FocusRingPainter::setOuterColor(const QColor &color)
{
    if (color == m_outerColor)
        return;
    m_outerColor = color;
    Q_EMIT outerColorChanged();
    update();
}

void FocusRingPainter::setInnerColor(const QColor &color)
{
    if (color == m_innerColor)
        return;
    m_innerColor = color;
    Q_EMIT innerColorChanged();
    update();
}

void FocusRingPainter::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

QRectF FocusRingPainter::outerRect(const QRectF &bounds)
{
    return bounds.adjusted(outerInset, outerInset, -outerInset, -outerInset);
}

QRectF FocusRingPainter::innerRect(const QRectF &bounds)
{
    return bounds.adjusted(innerInset, innerInset, -innerInset, -innerInset);
}

qreal FocusRingPainter::innerRadius(qreal radius)
{
    return std::max<qreal>(radius - outerWidth, 0);
}

void FocusRingPainter::paint(QPainter *painter)
{
    const QRectF bounds(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(m_outerColor, outerWidth));
    painter->drawRoundedRect(outerRect(bounds), m_radius, m_radius);
    const QRectF inner = innerRect(bounds);
    if (inner.isEmpty())
        return;
    const qreal radius = innerRadius(m_radius);
    painter->setPen(QPen(m_innerColor, innerWidth));
    if (radius > 0)
        painter->drawRoundedRect(inner, radius, radius);
    else
        painter->drawRect(inner);
}

} // namespace Corvane
