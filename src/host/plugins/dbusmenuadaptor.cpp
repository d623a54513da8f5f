#include "dbusmenuadaptor.h"

#include <QGuiApplication>

using namespace Corvane;

DBusMenuAdaptor::DBusMenuAdaptor(QObject *exported, std::function<void(const QString &key)> chosen)
    : QDBusAbstractAdaptor(exported)
    , m_chosen(std::move(chosen))
{
    registerDBusTrayTypes();
}

void DBusMenuAdaptor::setItems(const QList<TrayMenuItem> &items)
{
    m_items = items;
    ++m_revision;
    Q_EMIT LayoutUpdated(m_revision, 0);
}

QString DBusMenuAdaptor::textDirection() const
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

QVariantMap DBusMenuAdaptor::properties(int id) const
{
    if (id == 0)
        return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
    const TrayMenuItem &item = m_items.at(id - 1);
    if (item.separator)
        return {{QStringLiteral("type"), QStringLiteral("separator")}};
    QString label = item.label;
    // An underscore marks the access key; the labels have none.
    label.replace(QLatin1Char('_'), QStringLiteral("__"));
    return {{QStringLiteral("type"), QStringLiteral("standard")},
            {QStringLiteral("label"), label},
            {QStringLiteral("enabled"), item.enabled},
            {QStringLiteral("visible"), true}};
}

QVariantMap DBusMenuAdaptor::only(const QVariantMap &properties, const QStringList &names)
{
    // No names asks for all of them.
    if (names.isEmpty())
        return properties;
    QVariantMap picked;
    for (const QString &name : names) {
        if (const auto found = properties.constFind(name); found != properties.cend())
            picked.insert(name, *found);
    }
    return picked;
}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                                DBusMenuLayoutItem &layout) const
{
    layout = DBusMenuLayoutItem();
    if (!contains(parentId))
        return m_revision;
    layout.id = parentId;
    layout.properties = only(properties(parentId), propertyNames);
    // Only the root has children; a depth of 0 asks for the item alone.
    if (parentId == 0 && recursionDepth != 0) {
        for (int id = 1; id <= m_items.size(); ++id)
            layout.children.append({id, only(properties(id), propertyNames), {}});
    }
    return m_revision;
}

DBusMenuItemPropertiesList DBusMenuAdaptor::GetGroupProperties(const QList<int> &ids,
                                                               const QStringList &propertyNames) const
{
    QList<int> wanted = ids;
    if (wanted.isEmpty()) {
        for (int id = 0; id <= m_items.size(); ++id)
            wanted.append(id);
    }
    DBusMenuItemPropertiesList found;
    for (int id : std::as_const(wanted)) {
        if (contains(id))
            found.append({id, only(properties(id), propertyNames)});
    }
    return found;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString &name) const
{
    return QDBusVariant(contains(id) ? properties(id).value(name) : QVariant());
}

bool DBusMenuAdaptor::handle(int id, const QString &eventId)
{
    if (!contains(id))
        return false;
    if (id == 0 || eventId != QLatin1String("clicked"))
        return true;
    const TrayMenuItem &item = m_items.at(id - 1);
    // A panel may still send a click for what it drew before the last update.
    if (item.separator || !item.enabled || item.key.isEmpty())
        return true;
    const QString key = item.key; // the listener may replace the menu
    m_chosen(key);
    return true;
}

void DBusMenuAdaptor::Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp)
{
    Q_UNUSED(data);
    Q_UNUSED(timestamp);
    handle(id, eventId);
}

QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList &events)
{
    QList<int> unknown;
    const uint revision = m_revision;
    for (const DBusMenuEvent &event : events) {
        if (!contains(event.id))
            unknown.append(event.id);
        else if (m_revision == revision) // after a click replaced the menu, the ids name other items
            handle(event.id, event.eventId);
    }
    return unknown;
}

bool DBusMenuAdaptor::AboutToShow(int id) const
{
    Q_UNUSED(id);
    // The menu is always current; nothing to fetch before it opens.
    return false;
}

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors) const
{
    idErrors.clear();
    for (int id : ids) {
        if (!contains(id))
            idErrors.append(id);
    }
    return {};
}
