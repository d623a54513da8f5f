#pragma once

#include "netlinkroutes.h"

#include <QJsonObject>
#include <QString>

// The kinds of change the service makes, as journal records, and how each is
// undone. Undoing something that is already gone succeeds, so a journal can
// be replayed after any crash. New kinds (DNS, a firewall table) add a maker
// here and an undo branch.
namespace SystemChanges {

QJsonObject interface(const QString &name);
QJsonObject process(qint64 pid, const QString &interfaceName);
QJsonObject sysctl(const QString &path, const QString &previous);
QJsonObject route(const QString &interfaceName, quint32 table, const QString &range);
QJsonObject rule(const PolicyRule &rule);

// Empty on success, else why it could not be undone.
QString undo(const QJsonObject &change, NetlinkRoutes &netlink);

// The current value of a sysctl file, trimmed; empty when unreadable.
QString readSysctl(const QString &path);
bool writeSysctl(const QString &path, const QString &value);

} // namespace SystemChanges
