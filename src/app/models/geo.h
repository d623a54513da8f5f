#pragma once

#include "models/geoposition.h"
#include "models/vpnserver.h"

#include <QJsonValue>
#include <QList>

#include <optional>

// A coordinate in degrees from a JSON number or numeric text; absent when
// missing, unparsable or not finite.
std::optional<double> parseCoordinate(const QJsonValue &value);

// Both present, within range, and not the (0, 0) that broken geo databases
// give for unknown places.
bool validCoordinates(std::optional<double> lat, std::optional<double> lon);

// Great-circle distance in kilometres between two points given in degrees.
double haversineKm(double lat1, double lon1, double lat2, double lon2);

// The online server nearest to the position. Without usable coordinates on
// either side: the first online server in the position's country, else the
// first online server. Ties go to the earlier server.
std::optional<VpnServer> pickNearestServer(const QList<VpnServer> &servers,
                                           const std::optional<GeoPosition> &position);
