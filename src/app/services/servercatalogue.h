#pragma once

#include "corvaneappexport.h"
#include "models/serverregion.h"
#include "models/vpnserver.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace Corvane {

// Reads the body of GET "/vpn/servers". A missing or null "servers" gives an
// empty list; any other non-array value throws FormatException. Entries that
// are not objects are skipped; per-field problems never drop a server.
CORVANE_APP_TESTS_EXPORT QList<VpnServer> parseServers(const QJsonObject &body);

// English name for the codes we know, else the code itself.
CORVANE_APP_TESTS_EXPORT QString countryFromCountryCode(const QString &countryCode);

// Region group of a country code; unknown and empty codes are in Europe.
CORVANE_APP_TESTS_EXPORT ServerRegion regionFromCountryCode(const QString &countryCode);

} // namespace Corvane
