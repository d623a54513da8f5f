#pragma once

#include "result.h"

#include "netlinkroutes.h"

class Nftables;

#include <QJsonObject>
#include <QString>

#include <sys/types.h>

// The kinds of change the service makes, as journal records, and how each is
// undone. Undoing something that is already gone succeeds, so a journal can
// be replayed after any crash.
namespace SystemChanges {

// What undoing needs: the kernel's interfaces, and the one resolver file
// this service may write (a journal never names another one for it).
struct Tools
{
    NetlinkRoutes &netlink;
    Nftables &nftables;
    QString resolverFile;
};

QJsonObject interface(const QString &name);
QJsonObject process(qint64 pid, const QString &interfaceName);
QJsonObject sysctl(const QString &path, const QString &previous);
QJsonObject route(const QString &interfaceName, quint32 table, const QString &range);
QJsonObject rule(const PolicyRule &rule);
QJsonObject firewallTable(const QString &family, const QString &table);
QJsonObject resolvedLink(const QString &interfaceName, int interfaceIndex);
// The resolver file's record is ResolverFile::save's.
// Not a change: whose the tunnel is and what it is, so a restarted service
// knows it again. Undoing it does nothing.
QJsonObject owner(uid_t uid, qint64 sinceMs, const QByteArray &fingerprint, bool killSwitch);

// Whether pid is alive and still the wireguard-go of that interface (the
// pid was not reused).
bool isWireGuardOf(qint64 pid, const QString &interfaceName);

// Fails saying why it could not be undone.
Result<> undo(const QJsonObject &change, const Tools &tools);

// The current value of a sysctl file, trimmed; empty when unreadable.
QString readSysctl(const QString &path);
bool writeSysctl(const QString &path, const QString &value);

} // namespace SystemChanges
