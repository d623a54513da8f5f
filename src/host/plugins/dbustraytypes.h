#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The values the desktop tray protocols carry over D-Bus: the status
// notifier item's icons and tooltip, and the exported menu's layout, item
// properties and events.

// One icon image: ARGB32 pixels in network byte order, "(iiay)".
struct DBusTrayIconPixmap
{
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using DBusTrayIconPixmaps = QList<DBusTrayIconPixmap>;

// "(sa(iiay)ss)": an icon (by theme name or pixmaps), a title and a body.
struct DBusTrayToolTip
{
    QString iconName;
    DBusTrayIconPixmaps iconPixmaps;
    QString title;
    QString text;
};

// A menu item with its children, "(ia{sv}av)"; each child travels as a
// variant holding the same structure.
struct DBusMenuLayoutItem
{
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

// "(ia{sv})": one item's properties.
struct DBusMenuItemProperties
{
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

// "(ias)": the names of properties an item no longer has.
struct DBusMenuItemPropertyNames
{
    int id = 0;
    QStringList names;
};
using DBusMenuItemPropertyNamesList = QList<DBusMenuItemPropertyNames>;

// "(isvu)": something that happened to an item ("clicked", "opened", ...).
struct DBusMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

Q_DECLARE_METATYPE(DBusTrayIconPixmap)
Q_DECLARE_METATYPE(DBusTrayIconPixmaps)
Q_DECLARE_METATYPE(DBusTrayToolTip)
Q_DECLARE_METATYPE(DBusMenuLayoutItem)
Q_DECLARE_METATYPE(DBusMenuItemProperties)
Q_DECLARE_METATYPE(DBusMenuItemPropertiesList)
Q_DECLARE_METATYPE(DBusMenuItemPropertyNames)
Q_DECLARE_METATYPE(DBusMenuItemPropertyNamesList)
Q_DECLARE_METATYPE(DBusMenuEvent)
Q_DECLARE_METATYPE(DBusMenuEventList)

QDBusArgument &operator<<(QDBusArgument &argument, const DBusTrayIconPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusTrayIconPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusTrayToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusTrayToolTip &toolTip);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayoutItem &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayoutItem &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemProperties &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemProperties &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemPropertyNames &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemPropertyNames &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event);

// Makes the types above known to Qt D-Bus; safe to call more than once.
void registerDBusTrayTypes();
