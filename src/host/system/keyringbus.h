#pragma once

#include "secretstore.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QString>

// D-Bus calls of the keyring clients: each one answers before the operation's
// deadline, and a failed answer becomes the store result a caller acts on.
namespace KeyringBus {

// Sends `message` and waits for its answer, at most until `deadline`. An
// expired deadline, a missing bus or no answer in time come back as an error
// message, never as an exception.
QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message, QDeadlineTimer deadline);

// What an error answer means to the caller: no keyring on the bus is
// Unavailable, no answer in time is TimedOut, anything else Failed. `what`
// names the operation for the log ("keyring read: ...").
SecretStore::Result failure(const QDBusMessage &reply, const QString &what);

// Whether the answer says the name has no owner and cannot be started.
bool isUnreachable(const QDBusMessage &reply);

} // namespace KeyringBus
