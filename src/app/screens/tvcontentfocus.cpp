#include "tvcontentfocus.h"

#include <cmath>

namespace Corvane {

namespace {

// Takes the focus by keyboard: an item on the tab chain, or a control whose
// focus policy includes tabbing (controls keep that in their policy).
bool takesKeyboardFocus(const QQuickItem *item)
{
    if (item->flags().testFlag(QQuickItem::ItemIsFocusScope) && !item->property("focusPolicy").isValid())
        return false;
    if (item->activeFocusOnTab())
        return true;
    const QVariant policy = item->property("focusPolicy");
    return policy.isValid() && (policy.toInt() & Qt::TabFocus);
}

// The shown controls inside `item` that take the focus by keyboard, in tree order.
void collect(QQuickItem *item, QList<QQuickItem *> *out)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (takesKeyboardFocus(child))
            out->append(child);
        collect(child, out);
    }
}

} // namespace

bool TvContentFocus::usable(QQuickItem *item, QQuickItem *scope)
{
    if (!item || !scope || !item->window() || !item->isEnabled())
        return false;
    if (item->width() <= 0 || item->height() <= 0)
        return false;
    bool inside = false;
    for (QQuickItem *node = item; node; node = node->parentItem()) {
        if (!node->isVisible())
            return false;
        if (node == scope) {
            inside = true;
            break;
        }
    }
    return inside;
}

QQuickItem *TvContentFocus::firstIn(QQuickItem *scope, bool rightToLeft)
{
    if (!scope)
        return nullptr;
    QList<QQuickItem *> candidates;
    collect(scope, &candidates);
    QQuickItem *best = nullptr;
    QRectF bestRect;
    for (QQuickItem *item : std::as_const(candidates)) {
        if (!usable(item, scope))
            continue;
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (!best) {
            best = item;
            bestRect = rect;
            continue;
        }
        const double top = std::round(rect.top());
        const double bestTop = std::round(bestRect.top());
        bool better = top < bestTop;
        if (top == bestTop)
            better = rightToLeft ? rect.right() > bestRect.right() : rect.left() < bestRect.left();
        if (better) {
            best = item;
            bestRect = rect;
        }
    }
    return best;
}

} // namespace Corvane
