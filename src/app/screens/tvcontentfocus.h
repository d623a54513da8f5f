#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

// Finds the control of the television shell's content that takes the focus
// when a destination is entered and none is registered for it.
class TvContentFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Shown, enabled, laid out with a size, inside `scope` with no hidden
    // ancestor.
    Q_INVOKABLE static bool usable(QQuickItem *item, QQuickItem *scope);
    // Among the focusable controls inside `scope` (scopes excluded): the one
    // whose top edge, to the nearest pixel, is smallest; on equal tops the one
    // furthest to the start side; on a full tie the first in traversal order.
    Q_INVOKABLE static QQuickItem *firstIn(QQuickItem *scope, bool rightToLeft);
};

} // namespace Corvane
