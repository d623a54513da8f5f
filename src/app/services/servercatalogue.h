#pragma once

#include "models/serverregion.h"
#include "models/vpnserver.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// Reads the body of GET "/vpn/servers". A missing or null "servers" gives an
// empty list; any other non-array value throws FormatException. Entries that
// are not objects are skipped; per-field problems never drop a server.
QList<VpnServer> parseServers(const QJsonObject &body);

// English name for the codes we know, else the code itself.
QString countryFromCountryCode(const QString &countryCode);

// Region group of a country code; unknown and empty codes are in Europe.
ServerRegion regionFromCountryCode(const QString &countryCode);
