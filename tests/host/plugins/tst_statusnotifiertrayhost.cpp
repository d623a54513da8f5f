// The tray icon as a status notifier item, seen from a panel on a private
// session bus (run inside dbus-run-session): a stand-in for the panel's
// watcher answers on its own thread (the host asks it with a blocking call),
// and the test reads the item and drives its menu as a panel does.

#include "dbustraytypes.h"
#include "statusnotifiertrayhost.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QImage>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

const char watcherConnection[] = "fake-watcher";
const char panelConnection[] = "panel";
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The panel's watcher: a host is registered, and it keeps the items it is given.
class FakeWatcher : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == QLatin1String("RegisterStatusNotifierItem")) {
            QMutexLocker lock(&m_mutex);
            m_items.append(message.arguments().value(0).toString());
            connection.send(message.createReply());
        } else if (message.interface() == propertiesInterface && message.member() == QLatin1String("Get")
                   && message.arguments().value(1) == QStringLiteral("IsStatusNotifierHostRegistered")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(true))));
        } else {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                     message.member()));
        }
        return true;
    }

    QStringList items()
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }

private:
    QMutex m_mutex;
    QStringList m_items;
};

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
        m_watcherBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromLatin1(session), QString::fromLatin1(watcherConnection)));
        m_panel = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromLatin1(session), QString::fromLatin1(panelConnection)));
        QVERIFY(m_watcherBus->isConnected() && m_panel->isConnected());
        m_watcher.moveToThread(&m_thread);
        m_thread.start();
        QVERIFY(m_watcherBus->registerVirtualObject(StatusNotifierTrayHost::watcherPath, &m_watcher));

        // 22 px red with a 44 px blue @2x beside it.
        QImage small(22, 22, QImage::Format_ARGB32);
        small.fill(QColor(255, 0, 0));
        QImage large(44, 44, QImage::Format_ARGB32);
        large.fill(QColor(0, 0, 255));
        QVERIFY(small.save(m_images.filePath(QStringLiteral("tray.png"))));
        QVERIFY(large.save(m_images.filePath(QStringLiteral("tray@2x.png"))));
    }

    void cleanupTestCase()
    {
        m_watcherBus->unregisterObject(StatusNotifierTrayHost::watcherPath);
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(QString::fromLatin1(watcherConnection));
        QDBusConnection::disconnectFromBus(QString::fromLatin1(panelConnection));
    }

    void availableOnlyWithAPanel()
    {
        StatusNotifierTrayHost host;
        QVERIFY(!host.isAvailable());
        QVERIFY(m_watcherBus->registerService(StatusNotifierTrayHost::watcherService));
        QVERIFY(host.isAvailable());
        QVERIFY(!StatusNotifierTrayHost([] { return QDBusConnection(QStringLiteral("no bus")); }).isAvailable());
    }

    void publishesItsIconAndToolTipToThePanel()
    {
        StatusNotifierTrayHost host;
        QCOMPARE(host.serviceName(), QString());
        QVERIFY_THROWS_EXCEPTION(TrayHostException,
                                 host.setIcon(m_images.filePath(QStringLiteral("missing.png")), true));
        QCOMPARE(host.serviceName(), QString());

        host.setIcon(m_images.filePath(QStringLiteral("tray.png")), true);
        host.setToolTip(QStringLiteral("Brand - Connected"));
        QVERIFY(!host.serviceName().isEmpty());
        QTRY_VERIFY(m_watcher.items().contains(host.serviceName()));

        const QVariantMap item = properties(host, StatusNotifierTrayHost::itemPath, QStringLiteral("org.kde.StatusNotifierItem"));
        QCOMPARE(item.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QCOMPARE(item.value(QStringLiteral("ItemIsMenu")).toBool(), true);
        QCOMPARE(item.value(QStringLiteral("Menu")).value<QDBusObjectPath>().path(), StatusNotifierTrayHost::menuPath);
        QCOMPARE(item.value(QStringLiteral("Title")).toString(), QStringLiteral("Brand - Connected"));
        const auto toolTip = qdbus_cast<DBusTrayToolTip>(item.value(QStringLiteral("ToolTip")));
        QCOMPARE(toolTip.title, QStringLiteral("Brand - Connected"));

        // Every size up to the sharpest file, never scaled up; the larger
        // ones come from the @2x file. Pixels are ARGB, most significant first.
        const auto pixmaps = qdbus_cast<DBusTrayIconPixmaps>(item.value(QStringLiteral("IconPixmap")));
        QList<int> sizes;
        for (const DBusTrayIconPixmap &pixmap : pixmaps) {
            QCOMPARE(pixmap.height, pixmap.width);
            QCOMPARE(pixmap.bytes.size(), pixmap.width * pixmap.height * 4);
            sizes.append(pixmap.width);
        }
        QCOMPARE(sizes, (QList<int>{16, 22, 24, 32}));
        QCOMPARE(firstPixel(pixmaps[1]), QByteArray::fromHex("ffff0000"));
        QCOMPARE(firstPixel(pixmaps[3]), QByteArray::fromHex("ff0000ff"));
    }

    void panelDrawsTheMenuAndPassesOnClicks()
    {
        StatusNotifierTrayHost host;
        host.setIcon(m_images.filePath(QStringLiteral("tray.png")), true);
        QSignalSpy chosen(&host, &TrayHost::menuItemClicked);
        QSignalSpy clicked(&host, &TrayHost::iconClicked);
        host.setMenu({menuItem({}, QStringLiteral("Brand - Connected"), false), separator(),
                      menuItem(QStringLiteral("open"), QStringLiteral("Open_window")),
                      menuItem(QStringLiteral("quit"), QStringLiteral("Quit"))});

        const auto [revision, layout] = this->layout(host);
        QCOMPARE(layout.id, 0);
        QCOMPARE(layout.children.size(), 4);
        QCOMPARE(layout.children[0].properties.value(QStringLiteral("enabled")).toBool(), false);
        QCOMPARE(layout.children[1].properties.value(QStringLiteral("type")).toString(), QStringLiteral("separator"));
        // A single underscore would be taken as the access key.
        QCOMPARE(layout.children[2].properties.value(QStringLiteral("label")).toString(), QStringLiteral("Open__window"));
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

        // Clicking the icon itself is passed on too.
        QDBusMessage activate = QDBusMessage::createMethodCall(host.serviceName(), StatusNotifierTrayHost::itemPath,
                                                               QStringLiteral("org.kde.StatusNotifierItem"),
                                                               QStringLiteral("Activate"));
        activate << 10 << 10;
        QCOMPARE(m_panel->call(activate, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(clicked.size(), 1);
    }

    void clickThatReplacesTheMenuEndsItsGroup()
    {
        StatusNotifierTrayHost host;
        host.setIcon(m_images.filePath(QStringLiteral("tray.png")), true);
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
        QDBusMessage call = QDBusMessage::createMethodCall(host.serviceName(), StatusNotifierTrayHost::menuPath,
                                                           QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("EventGroup"));
        call << QVariant::fromValue(events);
        const QDBusMessage reply = m_panel->call(call, QDBus::BlockWithGui);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(qdbus_cast<QList<int>>(reply.arguments().value(0)), QList<int>{7});
        // The third click named an item of the menu the first one replaced.
        QCOMPARE(chosen, QStringList{QStringLiteral("connect")});
    }

    void registersAgainWhenThePanelRestarts()
    {
        StatusNotifierTrayHost host;
        host.setIcon(m_images.filePath(QStringLiteral("tray.png")), true);
        QTRY_COMPARE(m_watcher.items().count(host.serviceName()), 1);
        QVERIFY(m_watcherBus->unregisterService(StatusNotifierTrayHost::watcherService));
        QVERIFY(m_watcherBus->registerService(StatusNotifierTrayHost::watcherService));
        QTRY_COMPARE(m_watcher.items().count(host.serviceName()), 2);
    }

Q_SIGNALS:
    void layoutUpdated(uint revision, int parent);

private:
    QVariantMap properties(const StatusNotifierTrayHost &host, const QString &path, const QString &interface)
    {
        QDBusMessage getAll = QDBusMessage::createMethodCall(host.serviceName(), path, propertiesInterface,
                                                             QStringLiteral("GetAll"));
        getAll << interface;
        const QDBusMessage reply = m_panel->call(getAll, QDBus::BlockWithGui);
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning() << reply.errorMessage();
        return qdbus_cast<QVariantMap>(reply.arguments().value(0));
    }

    std::pair<uint, DBusMenuLayoutItem> layout(const StatusNotifierTrayHost &host)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(host.serviceName(), StatusNotifierTrayHost::menuPath,
                                                           QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("GetLayout"));
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = m_panel->call(call, QDBus::BlockWithGui);
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning() << reply.errorMessage();
        return {reply.arguments().value(0).toUInt(), qdbus_cast<DBusMenuLayoutItem>(reply.arguments().value(1))};
    }

    void menuEvent(const StatusNotifierTrayHost &host, int id)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(host.serviceName(), StatusNotifierTrayHost::menuPath,
                                                           QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("Event"));
        call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        QCOMPARE(m_panel->call(call, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
    }

    QTemporaryDir m_images;
    FakeWatcher m_watcher;
    QThread m_thread;
    std::unique_ptr<QDBusConnection> m_watcherBus;
    std::unique_ptr<QDBusConnection> m_panel;
};

QTEST_GUILESS_MAIN(TestStatusNotifierTrayHost)
#include "tst_statusnotifiertrayhost.moc"
