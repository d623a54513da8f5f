#include "polkitlocalauthenticator.h"

#include "core/async/boundedwait.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDebug>
#include <QProcess>
#include <QStandardPaths>

using namespace Corvane;

namespace {

const QString kFingerprintService = QStringLiteral("net.reactivated.Fprint");
const QString kPolkitService = QStringLiteral("org.freedesktop.PolicyKit1");
// The user has at most this long to answer the polkit agent's prompt.
constexpr std::chrono::minutes kPromptLimit{2};

bool systemServiceAvailable(const QString &name)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(name).value())
        return true;
    return bus.interface()->activatableServiceNames().value().contains(name);
}

} // namespace

QCoro::Task<bool> PolkitLocalAuthenticator::canCheckBiometrics()
{
    co_return systemServiceAvailable(kFingerprintService);
}

QCoro::Task<bool> PolkitLocalAuthenticator::isDeviceSupported()
{
    co_return !QStandardPaths::findExecutable(QStringLiteral("pkcheck")).isEmpty()
        && systemServiceAvailable(kPolkitService);
}

QCoro::Task<bool> PolkitLocalAuthenticator::authenticate(QString reason)
{
    Q_UNUSED(reason); // polkit agents show the action's own message
    const QString pkcheck = QStandardPaths::findExecutable(QStringLiteral("pkcheck"));
    if (pkcheck.isEmpty())
        throw LocalAuthenticationException("pkcheck is not installed");
    QProcess process;
    // Built before the await: GCC 12 cannot keep a braced list across a suspension.
    QStringList arguments;
    arguments << QStringLiteral("--action-id") << QStringLiteral("org.freedesktop.policykit.exec")
              << QStringLiteral("--process") << QString::number(QCoreApplication::applicationPid())
              << QStringLiteral("--allow-user-interaction");
    co_await qCoro(process).start(pkcheck, arguments);
    if (co_await BoundedWait::process(&process, kPromptLimit) == BoundedWait::Ending::timedOut)
        throw LocalAuthenticationException("the authentication prompt was not answered in time");
    co_return process.exitStatus() == QProcess::NormalExit &&process.exitCode() == 0;
}
