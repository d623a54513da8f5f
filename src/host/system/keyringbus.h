#pragma once

#include "secretstore.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QLatin1StringView>
#include <QString>

// D-Bus calls of the keyring clients: each one answers before the operation's
// deadline, and a failed answer becomes the store result a caller acts on.
namespace KeyringBus {

// Sends `message` and waits for its answer, at most until `deadline`. An
// expired deadline, a missing bus or no answer in time come back as an error
// message, never as an exception.
QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message, QDeadlineTimer deadline);

// Whether `reply` is an answer of exactly this signature. Values are read out
// of nothing else: a keyring that answers otherwise is one we do not know.
bool answered(const QDBusMessage &reply, QLatin1StringView signature);

// What an answer that is not the one expected means to the caller: no
// keyring on the bus is Unavailable, no answer in time is TimedOut, another
// error or an answer of another shape is Failed. `what` names the operation
// for the log ("keyring read: ...").
SecretStore::Result failure(const QDBusMessage &reply, const QString &what);

} // namespace KeyringBus
