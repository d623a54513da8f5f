#pragma once

#include "corvaneappexport.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

// Which control takes the focus when a destination of the television shell is
// entered. Only "home" has one: the VPN screen's connect control.
class CORVANE_APP_TESTS_EXPORT TvEntryFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE void registerItem(QQuickItem *item) { m_home = item; }
    // Removes the entry only when it is that same item.
    Q_INVOKABLE void unregisterItem(QQuickItem *item)
    {
        if (m_home == item)
            m_home = nullptr;
    }
    // "home", "account", "settings" or "help"; null when none is registered.
    Q_INVOKABLE QQuickItem *of(const QString &destination) const
    {
        return destination == QLatin1String("home") ? m_home.data() : nullptr;
    }

private:
    QPointer<QQuickItem> m_home;
};

} // namespace Corvane
