#include "lineiconpainter.h"

#include "svgpathdata.h"

#include <QDebug>
#include <QHash>
#include <QPainter>

namespace Corvane {

namespace {

// Icons repeat (a chevron on every row): each path is read once.
QPainterPath parsedPath(const QString &data)
{
    static QHash<QString, QPainterPath> parsed;
    const auto found = parsed.constFind(data);
    if (found != parsed.cend())
        return *found;
    const std::optional<QPainterPath> path = SvgPathData::parse(data);
    if (!path)
        qWarning() << "[UI] icon path data not understood:" << data.left(80);
    return parsed.insert(data, path.value_or(QPainterPath())).value();
}

} // namespace

LineIconPainter::LineIconPainter(QQuickItem *parent)
    : ShownPaintedItem(parent)
{
    setAntialiasing(true);
}

void LineIconPainter::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    m_shape = parsedPath(path);
    Q_EMIT pathChanged();
    update();
}

void LineIconPainter::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void LineIconPainter::setStrokeWidth(qreal width)
{
    if (qFuzzyCompare(width, m_strokeWidth))
        return;
    m_strokeWidth = width;
    Q_EMIT strokeWidthChanged();
    update();
}

void LineIconPainter::setMirrored(bool mirrored)
{
    if (mirrored == m_mirrored)
        return;
    m_mirrored = mirrored;
    Q_EMIT mirroredChanged();
    update();
}

void LineIconPainter::paint(QPainter *painter)
{
    if (m_shape.isEmpty() || width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The grid is scaled around its centre onto the item's.
    const qreal scale = std::min(width(), height()) / gridSize;
    painter->translate(width() / 2, height() / 2);
    painter->scale(m_mirrored ? -scale : scale, scale);
    painter->translate(-gridSize / 2, -gridSize / 2);
    painter->setPen(QPen(m_color, m_strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(m_shape);
}

} // namespace Corvane
