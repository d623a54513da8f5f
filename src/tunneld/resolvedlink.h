#pragma once

#include "result.h"

#include <QString>
#include <QStringList>

// A link's DNS in systemd-resolved over D-Bus (org.freedesktop.resolve1 on
// the system bus): the tunnel's servers, the "~." routing domain so that
// every name goes to them, and the default route. RevertLink undoes all of
// it; resolved also forgets a link when its interface goes.
namespace ResolvedLink {

// Whether resolved runs (its name has an owner on the system bus).
bool isRunning();
// Whether lookups through the resolver file reach resolved (its stub
// address, or a link into its folder): only then do its link settings count.
bool servesResolverFile(const QString &path);
Result<> configure(int interfaceIndex, const QStringList &servers);
Result<> revert(int interfaceIndex);

} // namespace ResolvedLink
