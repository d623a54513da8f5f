#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

class Router;

// The way from a screen to the help screen and the other destinations: inside
// the television shell through its navigation scope (TvNavScope), elsewhere
// through the router.
class TvNavigation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static inline const QString scopeName = QStringLiteral("tv_nav_scope");

    using QObject::QObject;

    // The television shell's navigation scope above `item`, or null.
    Q_INVOKABLE static QQuickItem *scopeOf(QQuickItem *item);
    // Opens `destination` in the television shell around `from`; true when
    // there is one.
    Q_INVOKABLE static bool open(QQuickItem *from, const QString &destination);
    // The help destination in the television shell, else the "/help" route.
    Q_INVOKABLE static void openHelp(QQuickItem *from, Corvane::Router *router);
    // Gives the focus to where `page` says a user starts on it (its
    // takeInitialFocus() function); false when it says nothing.
    Q_INVOKABLE static bool takeInitialFocus(QObject *page);
};

} // namespace Corvane
