#include "keyringbus.h"

#include <QCoroDBusPendingCall>
#include <QDBusPendingCall>
#include <QStringList>

namespace KeyringBus {

QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message, QDeadlineTimer deadline)
{
    if (!bus.isConnected()) {
        co_return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                           QStringLiteral("no session bus"));
    }
    const qint64 left = deadline.remainingTime();
    if (left == 0) {
        co_return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
                                           QStringLiteral("no time left"));
    }
    // remainingTime is -1 for a deadline that never expires: D-Bus's default.
    const QDBusPendingCall pending = bus.asyncCall(message, left < 0 ? -1 : int(qMin<qint64>(left, INT_MAX)));
    co_return co_await pending;
}

namespace {

// The name has no owner and cannot be started.
bool isUnreachable(const QDBusMessage &reply)
{
    static const QStringList names{
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
        QStringLiteral("org.freedesktop.DBus.Error.Spawn.ServiceNotFound"),
        QStringLiteral("org.freedesktop.DBus.Error.Spawn.ExecFailed"),
    };
    return reply.type() == QDBusMessage::ErrorMessage && names.contains(reply.errorName());
}

} // namespace

bool answered(const QDBusMessage &reply, QLatin1StringView signature)
{
    return reply.type() == QDBusMessage::ReplyMessage && reply.signature() == signature;
}

SecretStore::Result failure(const QDBusMessage &reply, const QString &what)
{
    if (reply.type() != QDBusMessage::ErrorMessage) {
        return {SecretStore::Status::Failed,
                {},
                QStringLiteral("keyring %1: an answer of an unexpected shape (\"%2\")").arg(what, reply.signature())};
    }
    static const QStringList late{
        QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
        QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
        QStringLiteral("org.freedesktop.DBus.Error.TimedOut"),
    };
    const QString message = QStringLiteral("keyring %1: %2 %3").arg(what, reply.errorName(), reply.errorMessage());
    if (late.contains(reply.errorName()))
        return {SecretStore::Status::TimedOut, {}, message};
    if (isUnreachable(reply))
        return {SecretStore::Status::Unavailable, {}, message};
    return {SecretStore::Status::Failed, {}, message};
}

} // namespace KeyringBus
