/*
 * Serves a watcher object on the session bus from a thread of its own, while the test steers it
 * from another. Incoming calls end in Watcher::handleMessage(), which records registrations and
 * answers the host property. The two threads share the item list, under a mutex, and the host
 * flag, which is atomic. The object is registered in the constructor, so it is already in place
 * when appear() takes the name.
 */
#include "statusnotifierwatcherstandin.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QUuid>

#include <atomic>

class StatusNotifierWatcherStandIn::Watcher : public QDBusVirtualObject
{
public:
    std::atomic_bool hostRegistered = true;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Matched by member name alone; a call without an argument is recorded as an empty string.
        if (message.member() == QLatin1String("RegisterStatusNotifierItem")) {
            QMutexLocker lock(&m_mutex);
            m_items.append(message.arguments().value(0).toString());
            connection.send(message.createReply());
        } else if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")
                   && message.member() == QLatin1String("Get")
                   && message.arguments().value(1) == QStringLiteral("IsStatusNotifierHostRegistered")) {
            // Properties.Get returns a D-Bus variant, hence the QDBusVariant around the bool.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(bool(hostRegistered)))));
        } else {
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member()));
        }
        // True tells Qt the message was dealt with; the error branch has sent its reply as well.
        return true;
    }

    QStringList items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }

    void forget()
    {
        QMutexLocker lock(&m_mutex);
        m_items.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

StatusNotifierWatcherStandIn::StatusNotifierWatcherStandIn()
    : m_watcher(std::make_unique<Watcher>())
    , m_connectionName(QStringLiteral("watcher-stand-in-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_bus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), m_connectionName));
    // Qt delivers calls on the thread the object lives in, so the move comes before registration.
    m_watcher->moveToThread(&m_thread);
    m_thread.start();
    if (m_bus->isConnected())
        m_bus->registerVirtualObject(path, m_watcher.get());
}

StatusNotifierWatcherStandIn::~StatusNotifierWatcherStandIn()
{
    // Calls are cut off first, then the thread is stopped, so the watcher is not deleted while
    // handling one. The thread must have finished before m_thread is destroyed.
    m_bus->unregisterObject(path);
    m_bus.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_thread.quit();
    m_thread.wait();
}

bool StatusNotifierWatcherStandIn::isConnected() const
{
    return m_bus->isConnected();
}

bool StatusNotifierWatcherStandIn::appear()
{
    return m_bus->registerService(serviceName);
}

bool StatusNotifierWatcherStandIn::disappear()
{
    return m_bus->unregisterService(serviceName);
}

void StatusNotifierWatcherStandIn::setHostRegistered(bool registered)
{
    // Changes later answers to Get without sending a signal; announceHost() does the reverse.
    m_watcher->hostRegistered = registered;
}

bool StatusNotifierWatcherStandIn::announceHost()
{
    return m_bus->send(QDBusMessage::createSignal(path, interfaceName, QStringLiteral("StatusNotifierHostRegistered")));
}

QStringList StatusNotifierWatcherStandIn::items() const
{
    return m_watcher->items();
}

void StatusNotifierWatcherStandIn::forgetItems()
{
    m_watcher->forget();
}
