#include "systemchanges.h"

#include "killswitch.h"
#include "resolvedlink.h"
#include "resolverfile.h"
#include "uapiclient.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <signal.h>

#include <chrono>

using namespace std::chrono_literals;

namespace SystemChanges {

namespace {

constexpr auto processExitLimit = 3s;
constexpr auto processPollStep = 20ms;

const QString kindKey = QStringLiteral("kind");

QByteArray procFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Alive and still the wireguard-go of that interface (the pid was not reused).
bool isOurWireGuard(qint64 pid, const QString &interfaceName)
{
    if (pid <= 1 || procFile(pid, "comm").trimmed() != "wireguard-go")
        return false;
    return procFile(pid, "cmdline").split('\0').contains(interfaceName.toLatin1());
}

bool isGoneOrZombie(qint64 pid)
{
    const QByteArray stat = procFile(pid, "stat");
    if (stat.isEmpty())
        return true;
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat.at(close + 2) == 'Z';
}

Result<> stopProcess(const QJsonObject &change)
{
    const qint64 pid = change.value(QLatin1String("pid")).toInteger();
    const QString interfaceName = change.value(QLatin1String("interface")).toString();
    if (!isOurWireGuard(pid, interfaceName))
        return {};
    ::kill(pid_t(pid), SIGTERM);
    const QDeadlineTimer deadline(processExitLimit);
    while (!isGoneOrZombie(pid) && !deadline.hasExpired())
        QThread::msleep(processPollStep.count());
    if (!isGoneOrZombie(pid))
        ::kill(pid_t(pid), SIGKILL);
    return {};
}

Result<> removeInterface(const QJsonObject &change, NetlinkRoutes &netlink)
{
    const QString name = change.value(QLatin1String("name")).toString();
    Result<> deleted = netlink.deleteInterface(name);
    // wireguard-go removes its socket when it ends; one killed hard leaves it.
    const QString socket = UapiClient::socketPath(name);
    if (QFile::exists(socket) && !UapiClient(name).isListening())
        QFile::remove(socket);
    return deleted;
}

} // namespace

QJsonObject interface(const QString &name)
{
    return {{kindKey, QStringLiteral("interface")}, {QStringLiteral("name"), name}};
}

QJsonObject process(qint64 pid, const QString &interfaceName)
{
    return {{kindKey, QStringLiteral("process")},
            {QStringLiteral("pid"), pid},
            {QStringLiteral("interface"), interfaceName}};
}

QJsonObject sysctl(const QString &path, const QString &previous)
{
    return {
        {kindKey, QStringLiteral("sysctl")}, {QStringLiteral("path"), path}, {QStringLiteral("previous"), previous}};
}

QJsonObject route(const QString &interfaceName, quint32 table, const QString &range)
{
    return {{kindKey, QStringLiteral("route")},
            {QStringLiteral("interface"), interfaceName},
            {QStringLiteral("table"), qint64(table)},
            {QStringLiteral("range"), range}};
}

QJsonObject rule(const PolicyRule &rule)
{
    return {{kindKey, QStringLiteral("rule")},
            {QStringLiteral("family"), rule.family},
            {QStringLiteral("priority"), qint64(rule.priority)},
            {QStringLiteral("table"), qint64(rule.table)},
            {QStringLiteral("invertedMark"), qint64(rule.invertedMark)},
            {QStringLiteral("suppressPrefixLength"), rule.suppressPrefixLength}};
}

QJsonObject firewallTable(const QString &family, const QString &table)
{
    return {{kindKey, QStringLiteral("firewallTable")},
            {QStringLiteral("family"), family},
            {QStringLiteral("table"), table}};
}

QJsonObject resolvedLink(const QString &interfaceName, int interfaceIndex)
{
    return {{kindKey, QStringLiteral("resolvedLink")},
            {QStringLiteral("interface"), interfaceName},
            {QStringLiteral("index"), interfaceIndex}};
}

QJsonObject owner(uid_t uid, qint64 sinceMs, const QByteArray &fingerprint, bool killSwitch)
{
    return {{kindKey, QStringLiteral("owner")},
            {QStringLiteral("uid"), qint64(uid)},
            {QStringLiteral("since"), sinceMs},
            {QStringLiteral("fingerprint"), QString::fromLatin1(fingerprint)},
            {QStringLiteral("killSwitch"), killSwitch}};
}

Result<> undo(const QJsonObject &change, const Tools &tools)
{
    NetlinkRoutes &netlink = tools.netlink;
    const QString kind = change.value(kindKey).toString();
    if (kind == QLatin1String("owner"))
        return {};
    if (kind == QLatin1String("firewallTable")) {
        const QString table = change.value(QLatin1String("table")).toString();
        // Only a table of ours, by the name the kill switch gives it.
        if (change.value(QLatin1String("family")).toString() != KillSwitch::family
            || !table.endsWith(KillSwitch::tableFor({})))
            return Failed(QStringLiteral("refusing to remove the table %1").arg(table.left(60)));
        return KillSwitch::remove(tools.nftables, table);
    }
    if (kind == QLatin1String("resolverFile")) {
        if (change.value(QLatin1String("path")).toString() != tools.resolverFile)
            return Failed(
                QStringLiteral("refusing to restore %1").arg(change.value(QLatin1String("path")).toString().left(200)));
        return ResolverFile::restore(change);
    }
    if (kind == QLatin1String("resolvedLink")) {
        // A link that is gone was forgotten by resolved with its interface.
        const int index = change.value(QLatin1String("index")).toInt();
        if (NetlinkRoutes::interfaceIndex(change.value(QLatin1String("interface")).toString()) != index)
            return {};
        return ResolvedLink::revert(index);
    }
    if (kind == QLatin1String("rule")) {
        PolicyRule rule;
        rule.family = change.value(QLatin1String("family")).toInt();
        rule.priority = quint32(change.value(QLatin1String("priority")).toInteger());
        rule.table = quint32(change.value(QLatin1String("table")).toInteger());
        rule.invertedMark = quint32(change.value(QLatin1String("invertedMark")).toInteger());
        rule.suppressPrefixLength = change.value(QLatin1String("suppressPrefixLength")).toBool();
        return netlink.deleteRule(rule);
    }
    if (kind == QLatin1String("route"))
        return netlink.deleteRoute(change.value(QLatin1String("interface")).toString(),
                                   quint32(change.value(QLatin1String("table")).toInteger()),
                                   change.value(QLatin1String("range")).toString());
    if (kind == QLatin1String("sysctl")) {
        const QString path = change.value(QLatin1String("path")).toString();
        // Only the sysctl files the service itself writes.
        if (!path.startsWith(QLatin1String("/proc/sys/net/")) || path.contains(QLatin1String("..")))
            return Failed(QStringLiteral("refusing to restore %1").arg(path));
        if (!writeSysctl(path, change.value(QLatin1String("previous")).toString()))
            return Failed(QStringLiteral("could not restore %1").arg(path));
        return {};
    }
    if (kind == QLatin1String("process"))
        return stopProcess(change);
    if (kind == QLatin1String("interface"))
        return removeInterface(change, netlink);
    return Failed(QStringLiteral("unknown change \"%1\"").arg(kind.left(40)));
}

bool isWireGuardOf(qint64 pid, const QString &interfaceName)
{
    return isOurWireGuard(pid, interfaceName) && !isGoneOrZombie(pid);
}

QString readSysctl(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
}

bool writeSysctl(const QString &path, const QString &value)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(value.toLatin1() + '\n') > 0;
}

} // namespace SystemChanges
