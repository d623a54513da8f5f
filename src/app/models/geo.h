#pragma once

#include "corvaneappexport.h"
#include "models/geoposition.h"
#include "models/vpnserver.h"

#include <QJsonValue>
#include <QList>

#include <optional>

namespace Corvane {

// A coordinate in degrees from a JSON number or numeric text; absent when
// missing, unparsable or not finite.
CORVANE_APP_TESTS_EXPORT std::optional<double> parseCoordinate(const QJsonValue &value);

// Both present, within range, and not the (0, 0) that broken geo databases
// give for unknown places.
CORVANE_APP_TESTS_EXPORT bool validCoordinates(std::optional<double> lat, std::optional<double> lon);

// Great-circle distance in kilometres between two points given in degrees.
CORVANE_APP_TESTS_EXPORT double haversineKm(double lat1, double lon1, double lat2, double lon2);

// The online server nearest to the position. Without usable coordinates on
// either side: the first online server in the position's country, else the
// first online server. Ties go to the earlier server.
CORVANE_APP_TESTS_EXPORT std::optional<VpnServer> pickNearestServer(const QList<VpnServer> &servers,
                                                                    const std::optional<GeoPosition> &position);

} // namespace Corvane
