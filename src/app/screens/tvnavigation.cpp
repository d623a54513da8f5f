#include "tvnavigation.h"

#include "core/router/router.h"

namespace Corvane {

QQuickItem *TvNavigation::scopeOf(QQuickItem *item)
{
    for (QQuickItem *node = item; node; node = node->parentItem()) {
        if (node->objectName() == scopeName)
            return node;
    }
    return nullptr;
}

bool TvNavigation::open(QQuickItem *from, const QString &destination)
{
    QQuickItem *scope = scopeOf(from);
    if (!scope)
        return false;
    QMetaObject::invokeMethod(scope, "open", Q_ARG(QVariant, destination));
    return true;
}

void TvNavigation::openHelp(QQuickItem *from, Router *router)
{
    if (open(from, QStringLiteral("help")))
        return;
    if (router)
        router->push(QStringLiteral("/help"));
}

bool TvNavigation::takeInitialFocus(QObject *page)
{
    if (!page || page->metaObject()->indexOfMethod("takeInitialFocus()") < 0)
        return false;
    return QMetaObject::invokeMethod(page, "takeInitialFocus");
}

} // namespace Corvane
