#include "shownpainteditem.h"

#include <QSGNode>

namespace Corvane {

ShownPaintedItem::ShownPaintedItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{}

QSGNode *ShownPaintedItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data)
{
    // The same as Qt does for an empty item: no node, so no pixmap.
    if (!isVisible()) {
        delete oldNode;
        return nullptr;
    }
    return QQuickPaintedItem::updatePaintNode(oldNode, data);
}

void ShownPaintedItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    // Showing or hiding alone does not ask for a new paint node.
    if (change == ItemVisibleHasChanged)
        update();
    QQuickPaintedItem::itemChange(change, value);
}

} // namespace Corvane
