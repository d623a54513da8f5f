#include "mapdot.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

namespace Corvane {

namespace {
// Room for the antialiased edge.
constexpr double kEdge = 1;
} // namespace

MapDot::MapDot(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void MapDot::setLook(const QColor &colour, double radius)
{
    if (colour == m_colour && radius == m_radius)
        return;
    const QPointF centre = position() + QPointF(width() / 2, height() / 2);
    m_colour = colour;
    m_radius = radius;
    const double side = std::ceil(2 * (radius + kEdge));
    setSize({side, side});
    setCentre(centre);
    m_lookChanged = true;
    update();
}

void MapDot::setCentre(QPointF centre)
{
    setPosition(centre - QPointF(width() / 2, height() / 2));
}

QImage MapDot::picture(const QColor &colour, double radius, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(side / 2.0, side / 2.0), radius, radius);
    return image;
}

void MapDot::itemChange(ItemChange change, const ItemChangeData &value)
{
    // Showing or hiding alone does not ask for a new paint node.
    if (change == ItemVisibleHasChanged)
        update();
    QQuickItem::itemChange(change, value);
}

QSGNode *MapDot::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    const int side = int(width());
    // Nothing held while hidden (a page over the map), as no pixels show.
    if (side <= 0 || m_radius <= 0 || !isVisible()) {
        delete node;
        return nullptr;
    }
    if (m_lookChanged || !node) {
        // None while the window's scene graph is not set up: the next
        // frame tries again.
        QSGTexture *texture = window()->createTextureFromImage(picture(m_colour, m_radius, side));
        if (!texture) {
            delete node;
            update();
            return nullptr;
        }
        if (!node) {
            node = window()->createImageNode();
            node->setOwnsTexture(true);
            node->setFiltering(QSGTexture::Linear);
        }
        m_lookChanged = false;
        // A texture of its own: Qt's shared atlas is a window-sized texture
        // that nothing else on the map's screen asks for.
        node->setTexture(texture);
    }
    node->setRect(QRectF(0, 0, side, side));
    return node;
}

} // namespace Corvane
