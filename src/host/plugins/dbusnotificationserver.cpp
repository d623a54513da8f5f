#include "dbusnotificationserver.h"

#include "launcheractivation.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

#include <utility>

using namespace Corvane;

namespace {

NotificationServerException failure(const QDBusMessage &reply)
{
    return NotificationServerException(
        QStringLiteral("%1: %2").arg(reply.errorName(), reply.errorMessage()).toStdString());
}

// The service itself is missing or did not answer (as opposed to refusing one request).
bool unreachable(const QDBusMessage &reply)
{
    static const QStringList transportErrors{QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                             QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                             QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
                                             QStringLiteral("org.freedesktop.DBus.Error.TimedOut"),
                                             QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                             QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")};
    return transportErrors.contains(reply.errorName());
}

} // namespace

DBusNotificationServer::DBusNotificationServer(QObject *parent)
    : NotificationServer(parent)
{}

QDBusConnection DBusNotificationServer::bus() const
{
    return QDBusConnection::sessionBus();
}

QCoro::Task<QDBusMessage> DBusNotificationServer::send(QString method, QVariantList arguments)
{
    QDBusConnection connection = bus();
    if (!connection.isConnected()) {
        throw NotificationServerException(
            QStringLiteral("no session bus: %1").arg(connection.lastError().message()).toStdString());
    }
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = connection.asyncCall(message, int(callLimit.count()));
    const QDBusMessage reply = co_await pending;
    co_return reply;
}

QCoro::Task<QDBusMessage> DBusNotificationServer::call(QString method, QVariantList arguments)
{
    const QDBusMessage reply = co_await send(method, arguments);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw failure(reply);
    co_return reply;
}

QCoro::Task<> DBusNotificationServer::initialize()
{
    QVariantList none;
    // Answers only when a notification service runs (or can be started).
    const QDBusMessage reply = co_await call(QStringLiteral("GetServerInformation"), none);
    Q_UNUSED(reply);
    // A server that cannot say gets plain text and no actions.
    const QDBusMessage capabilities = co_await send(QStringLiteral("GetCapabilities"), none);
    m_capabilities = capabilities.type() == QDBusMessage::ReplyMessage
        ? capabilities.arguments().value(0).toStringList()
        : QStringList();
    if (!m_subscribed) {
        QDBusConnection connection = bus();
        // Signals from whoever owns the well-known name now or later.
        const bool actions = connection.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"),
                                                this, SLOT(onActionInvoked(uint, QString)));
        const bool closed =
            connection.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                               SLOT(onNotificationClosed(uint, uint)));
        // Wayland servers send it just before the action.
        const bool tokens =
            connection.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActivationToken"), this,
                               SLOT(onActivationToken(uint, QString)));
        m_subscribed = actions && closed && tokens;
        if (!m_subscribed)
            throw NotificationServerException("cannot listen to the notification service's signals");
    }
}

QCoro::Task<quint32> DBusNotificationServer::notify(NotificationRequest request)
{
    QVariantMap hints;
    // Banners stay in the notification list; no sound.
    hints.insert(QStringLiteral("suppress-sound"), true);
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    const QString body =
        m_capabilities.contains(QStringLiteral("body-markup")) ? escapeMarkup(request.body) : request.body;
    const QStringList actions = m_capabilities.contains(QStringLiteral("actions")) ? request.actions : QStringList();
    QVariantList arguments;
    arguments << request.appName << QVariant::fromValue(uint(request.replacesId)) << appIcon << request.title << body
              << actions << hints << int(-1);
    const QDBusMessage reply = co_await call(QStringLiteral("Notify"), arguments);
    const QVariantList values = reply.arguments();
    if (values.isEmpty())
        throw NotificationServerException("the notification service gave no id");
    co_return quint32(values.first().toUInt());
}

QCoro::Task<> DBusNotificationServer::close(quint32 id)
{
    QVariantList arguments;
    arguments << QVariant::fromValue(uint(id));
    const QDBusMessage reply = co_await send(QStringLiteral("CloseNotification"), arguments);
    // Some services answer an error for a notification that is already gone.
    if (reply.type() != QDBusMessage::ReplyMessage && unreachable(reply))
        throw failure(reply);
}

QString DBusNotificationServer::escapeMarkup(const QString &text)
{
    // The markup servers read is a small subset of XML: these three are all
    // that can start markup or an entity.
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return escaped;
}

void DBusNotificationServer::onActivationToken(uint id, const QString &token)
{
    m_activationToken = {id, token};
}

void DBusNotificationServer::onActionInvoked(uint id, const QString &actionKey)
{
    // The token is good for this action alone.
    const auto [tokenId, token] = std::exchange(m_activationToken, {});
    LauncherActivation::activate(tokenId == id ? token : QString(), [&] { Q_EMIT actionInvoked(id, actionKey); });
}

void DBusNotificationServer::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    Q_EMIT notificationClosed(id);
}
