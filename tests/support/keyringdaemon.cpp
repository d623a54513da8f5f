/*
 * Runs a gnome-keyring daemon on the session bus for tests and reads back the labels of the items
 * stored in it. start() first creates the unlocked login keyring with a short-lived process, then
 * launches the serving daemon and waits for its bus name. storedLabels() queries that service over
 * D-Bus, so it needs a successful start().
 */
#include "keyringdaemon.h"

#include "secretservicetypes.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTest>

KeyringDaemon::~KeyringDaemon()
{
    m_daemon.kill();
    // Waits for the killed process to be gone, for at most five seconds.
    m_daemon.waitForFinished(5000);
}

bool KeyringDaemon::start()
{
    // --login makes the login keyring with this password, unlocked, and exits.
    QProcess login;
    login.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--login")});
    if (!login.waitForStarted(5000))
        return false;
    login.write("test-password");
    // Closing the channel marks the end of the password on standard input.
    login.closeWriteChannel();
    if (!login.waitForFinished(10000))
        return false;
    // --foreground keeps the daemon as the direct child of m_daemon, so the destructor can kill
    // it.
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--start"), QStringLiteral("--foreground"), QStringLiteral("--components=secrets")});
    if (!m_daemon.waitForStarted(5000))
        return false;
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    QElapsedTimer clock;
    clock.start();
    // A started process has not yet claimed its bus name, so this polls every 20 ms for up to ten
    // seconds.
    while (!bus->isServiceRegistered(SecretService::serviceName) && clock.elapsed() < 10000)
        QTest::qWait(20);
    return bus->isServiceRegistered(SecretService::serviceName);
}

QStringList KeyringDaemon::storedLabels()
{
    // The attribute map can only be marshalled once its type is registered.
    SecretService::registerTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage search =
        QDBusMessage::createMethodCall(SecretService::serviceName, SecretService::servicePath,
                                       SecretService::serviceInterface, QStringLiteral("SearchItems"));
    search << QVariant::fromValue(
        SecretService::Attributes{{QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")}});
    const QDBusMessage found = bus.call(search);
    // The reply holds two lists, unlocked and locked items, and both are read below. A failed call
    // gives an empty result, just like an empty keyring.
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2)
        return {};
    QStringList labels;
    for (const QVariant &list : found.arguments()) {
        for (const QDBusObjectPath &item : qdbus_cast<QList<QDBusObjectPath>>(list)) {
            QDBusMessage get = QDBusMessage::createMethodCall(SecretService::serviceName, item.path(),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Get"));
            get << QString(SecretService::itemInterface) << QStringLiteral("Label");
            const QDBusMessage label = bus.call(get);
            // Get wraps the value in a D-Bus variant, hence the double unwrapping. An item whose
            // label can't be read is left out.
            if (label.type() == QDBusMessage::ReplyMessage && !label.arguments().isEmpty())
                labels.append(qvariant_cast<QDBusVariant>(label.arguments().constFirst()).variant().toString());
        }
    }
    return labels;
}
