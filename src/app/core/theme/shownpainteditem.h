#pragma once

#include "corvaneappexport.h"

#include <QQuickPaintedItem>

namespace Corvane {

// A painted item that holds its pixmap only while it is shown. Qt Quick
// paints a painted item whenever its contents change, shown or not, and the
// software renderer keeps two pixmaps of its size for as long as it lives:
// a list full of hidden focus rings, or the sign-in page's world map under
// a page pushed over it, held megabytes of them.
class CORVANE_APP_TESTS_EXPORT ShownPaintedItem : public QQuickPaintedItem
{
    Q_OBJECT

public:
    explicit ShownPaintedItem(QQuickItem *parent = nullptr);

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
};

} // namespace Corvane
