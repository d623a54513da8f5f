#include "shieldcheckpainter.h"

#include <QPainter>

namespace Corvane {

ShieldCheckPainter::ShieldCheckPainter(QQuickItem *parent)
    : ShownPaintedItem(parent)
{
    setAntialiasing(true);
}

void ShieldCheckPainter::setShieldColor(const QColor &color)
{
    if (color == m_shieldColor)
        return;
    m_shieldColor = color;
    Q_EMIT shieldColorChanged();
    update();
}

void ShieldCheckPainter::setCheckColor(const QColor &color)
{
    if (color == m_checkColor)
        return;
    m_checkColor = color;
    Q_EMIT checkColorChanged();
    update();
}

QPainterPath ShieldCheckPainter::shieldPath(qreal a)
{
    const auto p = [a](qreal x, qreal y) { return QPointF(x * a, y * a); };
    QPainterPath path(p(0.5, 0.04));
    path.cubicTo(p(0.62, 0.12), p(0.76, 0.17), p(0.9, 0.18));
    path.lineTo(p(0.9, 0.48));
    path.cubicTo(p(0.9, 0.72), p(0.72, 0.88), p(0.5, 0.97));
    path.cubicTo(p(0.28, 0.88), p(0.1, 0.72), p(0.1, 0.48));
    path.lineTo(p(0.1, 0.18));
    path.cubicTo(p(0.24, 0.17), p(0.38, 0.12), p(0.5, 0.04));
    path.closeSubpath();
    return path;
}

QPainterPath ShieldCheckPainter::checkPath(qreal a)
{
    QPainterPath path(QPointF(0.31 * a, 0.5 * a));
    path.lineTo(0.45 * a, 0.64 * a);
    path.lineTo(0.7 * a, 0.36 * a);
    return path;
}

void ShieldCheckPainter::paint(QPainter *painter)
{
    const qreal side = std::min(width(), height());
    if (side <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->fillPath(shieldPath(side), m_shieldColor);
    QPen pen(m_checkColor, checkWidth * side, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->strokePath(checkPath(side), pen);
}

} // namespace Corvane
