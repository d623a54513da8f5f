// The tray icon as a status notifier item, seen from a panel on a private
// session bus: a stand-in for the panel's watcher starts, stops and comes
// back as a panel does, and the test reads the item and drives its menu as a
// panel does.

#include "dbustraytypes.h"
#include "statusnotifiertrayhost.h"
#include "statusnotifierwatcherstandin.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace Corvane;

namespace {

const char panelConnection[] = "panel";
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

TrayMenuItem menuItem(const QString &key, const QString &label, bool enabled = true)
{
    TrayMenuItem item;
    item.key = key;
    item.label = label;
    item.enabled = enabled;
    return item;
}

TrayMenuItem separator()
{
    TrayMenuItem item;
    item.separator = true;
    item.enabled = false;
    return item;
}

// The first pixel, as the four bytes on the wire.
QByteArray firstPixel(const DBusTrayIconPixmap &pixmap)
{
    return pixmap.bytes.left(4);
}

QImage filled(int size, QColor color)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace

class TestStatusNotifierTrayHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY2(!session.isEmpty(), "run inside dbus-run-session");
        registerDBusTrayTypes();
        m_panel = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromLatin1(session), QString::fromLatin1(panelConnection)));
        QVERIFY(m_watcher.isConnected() && m_panel->isConnected());
        m_icon.images = {filled(22, QColor(255, 0, 0)), filled(44, QColor(0, 0, 255))};
    }

    void init() { QVERIFY(m_watcher.appear()); }

    void cleanup()
    {
        m_watcher.disappear();
        m_watcher.forgetItems();
        m_watcher.setHostRegistered(true);
    }

    void cleanupTestCase()
    {
        m_panel.reset();
        QDBusConnection::disconnectFromBus(QString::fromLatin1(panelConnection));
    }

    // The panel starts after the item, stops, and comes back: the item
    // registers each time, and says whether it is on show.
    void registersWheneverAPanelAppears()
    {
        m_watcher.disappear();
        StatusNotifierTrayHost host;
        QSignalSpy available(&host, &TrayHost::availableChanged);
        host.setIcon(m_icon);
        QVERIFY(!host.serviceName().isEmpty());
        QVERIFY(!host.isAvailable());

        QVERIFY(m_watcher.appear());
        QTRY_VERIFY(host.isAvailable());
        QCOMPARE(m_watcher.items(), QStringList{host.serviceName()});

        QVERIFY(m_watcher.disappear());
        QTRY_VERIFY(!host.isAvailable());
        QVERIFY(m_watcher.appear());
        QTRY_VERIFY(host.isAvailable());
        QCOMPARE(m_watcher.items().count(host.serviceName()), 2);
        QCOMPARE(available.size(), 3);

        // A watcher whose panel has not started yet keeps the item, and the
        // item counts as shown once the panel says it runs.
        QVERIFY(m_watcher.disappear());
        m_watcher.setHostRegistered(false);
        QVERIFY(m_watcher.appear());
        QTRY_COMPARE(m_watcher.items().count(host.serviceName()), 3);
        QTRY_COMPARE(available.size(), 4);
        QVERIFY(!host.isAvailable());
        m_watcher.setHostRegistered(true);
        QVERIFY(m_watcher.announceHost());
        QTRY_VERIFY(host.isAvailable());

        QVERIFY(!StatusNotifierTrayHost([] { return QDBusConnection(QStringLiteral("no bus")); }).isAvailable());
    }

    void publishesItsIconAndToolTipToThePanel()
    {
        StatusNotifierTrayHost host;
        QCOMPARE(host.serviceName(), QString());
        QVERIFY_THROWS_EXCEPTION(TrayHostException, host.setIcon(TrayIcon{{QImage()}}));
        QCOMPARE(host.serviceName(), QString());

        host.setIcon(m_icon);
        host.setToolTip(QStringLiteral("Brand - Connected"));
        QVERIFY(!host.serviceName().isEmpty());
        QTRY_VERIFY(m_watcher.items().contains(host.serviceName()));

        const QVariantMap item =
            properties(host, StatusNotifierTrayHost::itemPath, QStringLiteral("org.kde.StatusNotifierItem"));
        QCOMPARE(item.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        // Not only a menu: the primary click is the item's own.
        QCOMPARE(item.value(QStringLiteral("ItemIsMenu")).toBool(), false);
        QCOMPARE(item.value(QStringLiteral("Menu")).value<QDBusObjectPath>().path(), StatusNotifierTrayHost::menuPath);
        QCOMPARE(item.value(QStringLiteral("Title")).toString(), QStringLiteral("Brand - Connected"));
        const auto toolTip = qdbus_cast<DBusTrayToolTip>(item.value(QStringLiteral("ToolTip")));
        QCOMPARE(toolTip.title, QStringLiteral("Brand - Connected"));

        // Every size given; pixels are ARGB, most significant byte first.
        const auto pixmaps = qdbus_cast<DBusTrayIconPixmaps>(item.value(QStringLiteral("IconPixmap")));
        QCOMPARE(pixmaps.size(), 2);
        QCOMPARE(pixmaps[0].width, 22);
        QCOMPARE(pixmaps[1].bytes.size(), 44 * 44 * 4);
        QCOMPARE(firstPixel(pixmaps[0]), QByteArray::fromHex("ffff0000"));
        QCOMPARE(firstPixel(pixmaps[1]), QByteArray::fromHex("ff0000ff"));

        // A new state's icon replaces the pixels, announced to the panel.
        QSignalSpy newIcon(this, &TestStatusNotifierTrayHost::newIcon);
        QVERIFY(m_panel->connect(host.serviceName(), StatusNotifierTrayHost::itemPath,
                                 QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewIcon"), this,
                                 SIGNAL(newIcon())));
        host.setIcon(TrayIcon{{filled(16, QColor(0, 255, 0))}});
        QTRY_COMPARE(newIcon.size(), 1);
        const auto replaced = qdbus_cast<DBusTrayIconPixmaps>(
            properties(host, StatusNotifierTrayHost::itemPath, QStringLiteral("org.kde.StatusNotifierItem"))
                .value(QStringLiteral("IconPixmap")));
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(firstPixel(replaced[0]), QByteArray::fromHex("ff00ff00"));
    }

    void symbolicIconsOnGnome()
    {
        const QByteArray before = qgetenv("XDG_CURRENT_DESKTOP");
        StatusNotifierTrayHost host;
        qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
        QVERIFY(host.prefersSymbolicIcons());
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        QVERIFY(!host.prefersSymbolicIcons());
        qputenv("XDG_CURRENT_DESKTOP", before);
    }

    void panelDrawsTheMenuAndPassesOnClicks()
    {
        StatusNotifierTrayHost host;
        host.setIcon(m_icon);
        QSignalSpy chosen(&host, &TrayHost::menuItemClicked);
        QSignalSpy activated(&host, &TrayHost::activated);
        QSignalSpy menuAsked(&host, &TrayHost::menuRequested);
        host.setMenu({menuItem({}, QStringLiteral("Brand - Connected"), false), separator(),
                      menuItem(QStringLiteral("open"), QStringLiteral("Open_window")),
                      menuItem(QStringLiteral("quit"), QStringLiteral("Quit"))});

        const auto [revision, layout] = this->layout(host);
        QCOMPARE(layout.id, 0);
        QCOMPARE(layout.children.size(), 4);
        QCOMPARE(layout.children[0].properties.value(QStringLiteral("enabled")).toBool(), false);
        QCOMPARE(layout.children[1].properties.value(QStringLiteral("type")).toString(), QStringLiteral("separator"));
        // A single underscore would be taken as the access key.
        QCOMPARE(layout.children[2].properties.value(QStringLiteral("label")).toString(),
                 QStringLiteral("Open__window"));
        QCOMPARE(layout.children[3].id, 4);

        // Clicks on the disabled headline, the separator and a stale id are ignored.
        for (int id : {1, 2, 9})
            menuEvent(host, id);
        menuEvent(host, 3);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.takeFirst().value(0).toString(), QStringLiteral("open"));

        // A new menu is a new revision, announced to the panel.
        QSignalSpy updated(this, &TestStatusNotifierTrayHost::layoutUpdated);
        QVERIFY(m_panel->connect(host.serviceName(), StatusNotifierTrayHost::menuPath,
                                 QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("LayoutUpdated"), this,
                                 SIGNAL(layoutUpdated(uint, int))));
        host.setMenu({menuItem(QStringLiteral("quit"), QStringLiteral("Quit"))});
        QTRY_COMPARE(updated.size(), 1);
        QVERIFY(updated.first().value(0).toUInt() > revision);
        QCOMPARE(this->layout(host).second.children.size(), 1);

        // The primary click activates the item, the secondary one asks for
        // the menu, the middle one means nothing.
        for (const char *click : {"Activate", "ContextMenu", "SecondaryActivate", "Activate"}) {
            QDBusMessage call = QDBusMessage::createMethodCall(host.serviceName(), StatusNotifierTrayHost::itemPath,
                                                               QStringLiteral("org.kde.StatusNotifierItem"),
                                                               QString::fromLatin1(click));
            call << 10 << 10;
            QCOMPARE(m_panel->call(call, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
        }
        QCOMPARE(activated.size(), 2);
        QCOMPARE(menuAsked.size(), 1);
    }

    void clickThatReplacesTheMenuEndsItsGroup()
    {
        StatusNotifierTrayHost host;
        host.setIcon(m_icon);
        const QList<TrayMenuItem> menu{menuItem(QStringLiteral("connect"), QStringLiteral("Connect")),
                                       menuItem(QStringLiteral("quit"), QStringLiteral("Quit"))};
        host.setMenu(menu);
        QStringList chosen;
        connect(&host, &TrayHost::menuItemClicked, this, [&](const QString &key) {
            chosen.append(key);
            host.setMenu(menu);
        });

        DBusMenuEventList events{{1, QStringLiteral("clicked"), QDBusVariant(0), 0},
                                 {7, QStringLiteral("clicked"), QDBusVariant(0), 0},
                                 {2, QStringLiteral("clicked"), QDBusVariant(0), 0}};
        QDBusMessage call =
            QDBusMessage::createMethodCall(host.serviceName(), StatusNotifierTrayHost::menuPath,
                                           QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("EventGroup"));
        call << QVariant::fromValue(events);
        const QDBusMessage reply = m_panel->call(call, QDBus::BlockWithGui);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(qdbus_cast<QList<int>>(reply.arguments().value(0)), QList<int>{7});
        // The third click named an item of the menu the first one replaced.
        QCOMPARE(chosen, QStringList{QStringLiteral("connect")});
    }

Q_SIGNALS:
    void layoutUpdated(uint revision, int parent);
    void newIcon();

private:
    QVariantMap properties(const StatusNotifierTrayHost &host, const QString &path, const QString &interface)
    {
        QDBusMessage getAll =
            QDBusMessage::createMethodCall(host.serviceName(), path, propertiesInterface, QStringLiteral("GetAll"));
        getAll << interface;
        const QDBusMessage reply = m_panel->call(getAll, QDBus::BlockWithGui);
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning() << reply.errorMessage();
        return qdbus_cast<QVariantMap>(reply.arguments().value(0));
    }

    std::pair<uint, DBusMenuLayoutItem> layout(const StatusNotifierTrayHost &host)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(host.serviceName(), StatusNotifierTrayHost::menuPath,
                                           QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = m_panel->call(call, QDBus::BlockWithGui);
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning() << reply.errorMessage();
        return {reply.arguments().value(0).toUInt(), qdbus_cast<DBusMenuLayoutItem>(reply.arguments().value(1))};
    }

    void menuEvent(const StatusNotifierTrayHost &host, int id)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(host.serviceName(), StatusNotifierTrayHost::menuPath,
                                           QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
        call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        QCOMPARE(m_panel->call(call, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
    }

    TrayIcon m_icon;
    StatusNotifierWatcherStandIn m_watcher;
    std::unique_ptr<QDBusConnection> m_panel;
};

QTEST_GUILESS_MAIN(TestStatusNotifierTrayHost)
#include "tst_statusnotifiertrayhost.moc"
