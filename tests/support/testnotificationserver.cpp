/*
 * Holds the shown notifications in a hash by id and plays both ends of the notification protocol.
 * Bus clients reach the exported slots, which fill and empty the hash, while the test's own calls
 * emit the signals a user's actions would cause. Because the signals are exported with the object,
 * emitting one sends it over the bus. registerOnBus() has to succeed before clients can find the
 * service by name.
 */
#include "testnotificationserver.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kConnectionName = QStringLiteral("test-notification-server");

} // namespace

TestNotificationServer::TestNotificationServer(QObject *parent)
    : QObject(parent)
    // A connection of its own, so the client under test talks to it through
    // the bus daemon like to any other service.
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName))
{}

TestNotificationServer::~TestNotificationServer()
{
    unregisterFromBus();
    QDBusConnection::disconnectFromBus(kConnectionName);
}

bool TestNotificationServer::registerOnBus()
{
    if (!m_bus.isConnected())
        return false;
    // The object goes up before the name, so a client that sees the service appear finds its
    // object there.
    m_registered =
        m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && m_bus.registerService(kService);
    return m_registered;
}

void TestNotificationServer::unregisterFromBus()
{
    // Makes a second call harmless, such as the destructor's after a test has already
    // unregistered.
    if (!m_registered)
        return;
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
    m_registered = false;
}

uint TestNotificationServer::idOf(const QString &body) const
{
    // Hash order is arbitrary: with two equal bodies, either id may come back. 0 can mean "none"
    // because ids start at 1.
    for (auto it = m_shown.constBegin(); it != m_shown.constEnd(); ++it) {
        if (it->body == body)
            return it.key();
    }
    return 0;
}

void TestNotificationServer::closeByUser(uint id)
{
    // The signal goes out just for an id that was still shown, so closing twice announces it once.
    if (m_shown.remove(id))
        Q_EMIT NotificationClosed(id, 2);
}

void TestNotificationServer::invokeAction(uint id, const QString &actionKey, const QString &activationToken)
{
    // The token goes first so that the client already holds it when the action arrives.
    if (!activationToken.isEmpty())
        Q_EMIT ActivationToken(id, activationToken);
    Q_EMIT ActionInvoked(id, actionKey);
}

uint TestNotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                    const QString &summary, const QString &body, const QStringList &actions,
                                    const QVariantMap &hints, int)
{
    ++m_notifyCalls;
    // A replacement keeps its id only while the old notification is shown. From the start, a new
    // one gets 1, one replacing 1 keeps 1, and one replacing an unknown 7 gets 2.
    const uint id = replacesId != 0 && m_shown.contains(replacesId) ? replacesId : m_nextId++;
    m_shown.insert(id, Shown{appName, appIcon, summary, body, actions, hints});
    return id;
}

void TestNotificationServer::CloseNotification(uint id)
{
    ++m_closeCalls;
    // Reason 3 marks a close asked for through this call, unlike the user's 2.
    if (m_shown.remove(id))
        Q_EMIT NotificationClosed(id, 3);
}

QStringList TestNotificationServer::GetCapabilities()
{
    return capabilities;
}

// QtDBus sends the return value first and then the reference parameters, giving name, vendor,
// version and spec version.
QString TestNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("Corvane tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test-notification-server");
}
