/*
 * Turns a connected peer into a polkit CheckAuthorization call and its reply into one yes or no
 * with a reason. check() reads the process start time, gets a bus connection, sends the call
 * without blocking and leaves the rest to a watcher. Early failures and the reply go through the
 * same answer lambda, so the caller's callback runs from the event loop and not inside check().
 */
#include "polkitauthority.h"

#include "processstarttime.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QPointer>

namespace {

const QString connectionName = QStringLiteral("corvane-polkit");
const QString service = QStringLiteral("org.freedesktop.PolicyKit1");
const QString path = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString interface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");

// The system bus, connected again after the bus or polkit went away.
QDBusConnection systemBus()
{
    // This only looks up a connection by name. A private name keeps the reconnecting below away
    // from the system bus connection that Qt shares with other code.
    QDBusConnection bus(connectionName);
    if (bus.isConnected())
        return bus;
    // Qt hands back the old, dead connection for as long as its name is registered, so the name
    // has to be released before connecting again.
    QDBusConnection::disconnectFromBus(connectionName);
    return QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName);
}

} // namespace

PolkitAuthority::PolkitAuthority(QObject *parent)
    : QObject(parent)
{}

void PolkitAuthority::check(const AccessPolicy::Peer &peer, QObject *context, std::function<void(bool, QString)> done)
{
    // The context is tested twice because it may be destroyed before the answer comes or while the
    // queued call waits.
    const auto answer = [context = QPointer<QObject>(context), done](bool allowed, const QString &reason) {
        if (context)
            QMetaObject::invokeMethod(
                context.data(),
                [context, done, allowed, reason] {
                    if (context)
                        done(allowed, reason);
                },
                Qt::QueuedConnection);
    };
    const auto startTime = processStartTicks(peer.pid);
    if (!startTime)
        return answer(false, QStringLiteral("the connecting process is gone"));
    QDBusConnection bus = systemBus();
    if (!bus.isConnected())
        return answer(false, QStringLiteral("polkit is not reachable: %1").arg(bus.lastError().message()));

    // The argument types are part of the D-Bus message: the subject is (sa{sv}) with pid as
    // uint32, start-time as uint64 and uid as int32, and the details are an empty a{ss}. Hence the
    // explicit conversions; a plain int in their place would change the signature.
    QDBusArgument subject;
    subject.beginStructure();
    subject << QStringLiteral("unix-process")
            << QVariantMap{{QStringLiteral("pid"), QVariant::fromValue(quint32(peer.pid))},
                           {QStringLiteral("start-time"), QVariant::fromValue(quint64(*startTime))},
                           {QStringLiteral("uid"), QVariant::fromValue(qint32(peer.uid))}};
    subject.endStructure();
    QDBusArgument details;
    details.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    details.endMap();
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CheckAuthorization"));
    constexpr quint32 noInteraction = 0;
    call << QVariant::fromValue(subject) << manageTunnelsAction << QVariant::fromValue(details)
         << QVariant::fromValue(noInteraction) << QString();

    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, answerLimitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, answer] {
        // The watcher is still emitting its signal here, so it can only be deleted later.
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // Errors, a time limit that ran out and replies of another shape all end as a refusal.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
            || !reply.arguments().first().canConvert<QDBusArgument>())
            return answer(false, QStringLiteral("polkit did not answer: %1").arg(watcher->error().message()));
        const QDBusArgument result = reply.arguments().first().value<QDBusArgument>();
        bool authorized = false;
        bool challenge = false;
        QMap<QString, QString> resultDetails;
        result.beginStructure();
        // The reply is (bba{ss}) and has to be read in that order. The challenge flag is read but
        // does not count: (false, true, ...) means that the user would first have to authenticate,
        // which is refused here.
        result >> authorized >> challenge >> resultDetails;
        result.endStructure();
        answer(authorized, authorized ? QString() : QStringLiteral("polkit refused"));
    });
}
