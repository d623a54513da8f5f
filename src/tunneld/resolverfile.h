#pragma once

#include "result.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The resolver file (normally /etc/resolv.conf) for systems without
// systemd-resolved. While a tunnel is up it names the tunnel's DNS servers
// only; what was there before (a file, a symbolic link or nothing) is kept
// in the journal record and put back byte for byte. Both writes replace the
// file atomically; a file that cannot be replaced (a bind mount) is
// rewritten in place.
namespace ResolverFile {

// The journal record that saves what is at path now; none when it cannot be read.
Result<QJsonObject> save(const QString &path);
// The text the file holds while connected.
QByteArray contents(const QStringList &servers);
Result<> write(const QString &path, const QByteArray &contents);
// Puts back what a record saved.
Result<> restore(const QJsonObject &record);

} // namespace ResolverFile
