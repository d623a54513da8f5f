#pragma once

#include "core/platform/trayhost.h"
#include "dbustraytypes.h"

#include <QDBusAbstractAdaptor>

#include <functional>

// A flat menu exported over D-Bus as "com.canonical.dbusmenu", the menu the
// tray's panel draws for a status notifier item. Items are numbered from 1
// in menu order (0 is the root); each new menu is a new layout revision.
class DBusMenuAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    static inline const QString interfaceName = QStringLiteral("com.canonical.dbusmenu");

    // Adds itself to the object that is exported on the bus; chosen is told
    // the key of each item the user picks. (Every signal of an adaptor goes
    // out on the bus, so the host is told through a function.)
    DBusMenuAdaptor(QObject *exported, std::function<void(const QString &key)> chosen);

    void setItems(const QList<Corvane::TrayMenuItem> &items);

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                   DBusMenuLayoutItem &layout) const;
    DBusMenuItemPropertiesList GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames) const;
    QDBusVariant GetProperty(int id, const QString &name) const;
    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp);
    QList<int> EventGroup(const DBusMenuEventList &events);
    bool AboutToShow(int id) const;
    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors) const;

Q_SIGNALS:
    // D-Bus signals for the panel.
    void ItemsPropertiesUpdated(const DBusMenuItemPropertiesList &updatedProperties,
                                const DBusMenuItemPropertyNamesList &removedProperties);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    bool contains(int id) const { return id == 0 || (id > 0 && id <= m_items.size()); }
    // Every property the item has; the root's for 0.
    QVariantMap properties(int id) const;
    static QVariantMap only(const QVariantMap &properties, const QStringList &names);
    bool handle(int id, const QString &eventId);

    std::function<void(const QString &key)> m_chosen;
    QList<Corvane::TrayMenuItem> m_items;
    uint m_revision = 1;
};
