#include "directionalfocus.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <limits>
#include <tuple>

namespace Corvane {

namespace {

// Edges closer than this still count as "beyond" (rounding, borders).
constexpr qreal kTolerance = 2.0;

bool isRelated(const QQuickItem *a, const QQuickItem *b)
{
    for (const QQuickItem *item = a; item; item = item->parentItem()) {
        if (item == b)
            return true;
    }
    for (const QQuickItem *item = b; item; item = item->parentItem()) {
        if (item == a)
            return true;
    }
    return false;
}

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The gap between two ranges, 0 when they overlap.
qreal gap(qreal startA, qreal endA, qreal startB, qreal endB)
{
    if (endA < startB)
        return startB - endA;
    if (endB < startA)
        return startA - endB;
    return 0;
}

} // namespace

QQuickItem *DirectionalFocus::findNext(QQuickItem *from, Direction direction)
{
    if (!from || !from->window())
        return nullptr;
    const QRectF origin = sceneRect(from);
    const QRectF windowRect(QPointF(0, 0), from->window()->size());
    const bool vertical = direction == Up || direction == Down;

    QQuickItem *best = nullptr;
    std::tuple<bool, qreal, qreal, qreal> bestScore{true, std::numeric_limits<qreal>::max(), 0, 0};
    QSet<QQuickItem *> seen{from};
    for (QQuickItem *item = from->nextItemInFocusChain(true); item && !seen.contains(item);
         item = item->nextItemInFocusChain(true)) {
        seen.insert(item);
        if (!item->isVisible() || !item->isEnabled() || item->width() <= 0 || item->height() <= 0
            || isRelated(item, from))
            continue;
        const QRectF rect = sceneRect(item);
        if (!rect.intersects(windowRect))
            continue;
        qreal along = 0;
        switch (direction) {
        case Up:
            if (rect.bottom() > origin.top() + kTolerance)
                continue;
            along = origin.top() - rect.bottom();
            break;
        case Down:
            if (rect.top() < origin.bottom() - kTolerance)
                continue;
            along = rect.top() - origin.bottom();
            break;
        case Left:
            if (rect.right() > origin.left() + kTolerance)
                continue;
            along = origin.left() - rect.right();
            break;
        case Right:
            if (rect.left() < origin.right() - kTolerance)
                continue;
            along = rect.left() - origin.right();
            break;
        }
        const qreal across = vertical ? gap(origin.left(), origin.right(), rect.left(), rect.right())
                                      : gap(origin.top(), origin.bottom(), rect.top(), rect.bottom());
        const qreal centres = vertical ? std::abs(rect.center().x() - origin.center().x())
                                       : std::abs(rect.center().y() - origin.center().y());
        const auto score = std::make_tuple(across > 0, std::max<qreal>(along, 0), across, centres);
        if (!best || score < bestScore) {
            best = item;
            bestScore = score;
        }
    }
    return best;
}

bool DirectionalFocus::move(QQuickItem *from, Direction direction)
{
    QQuickItem *next = findNext(from, direction);
    if (!next)
        return false;
    next->forceActiveFocus(Qt::TabFocusReason);
    return true;
}

int DirectionalFocus::directionOfKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return Up;
    case Qt::Key_Down:
        return Down;
    case Qt::Key_Left:
        return Left;
    case Qt::Key_Right:
        return Right;
    default:
        return -1;
    }
}

} // namespace Corvane
