#include "geo.h"

#include "models/jsonvalues.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Corvane {

namespace {

// Twice the mean Earth radius of 6371.0088 km.
constexpr double earthDiameterKm = 12742.0176;
constexpr double degreesToRadians = std::numbers::pi / 180.0;

} // namespace

std::optional<double> parseCoordinate(const QJsonValue &value)
{
    double coordinate = 0;
    if (value.isDouble()) {
        coordinate = value.toDouble();
    } else {
        const std::optional<QString> text = JsonValues::text(value);
        if (!text)
            return std::nullopt;
        bool ok = false;
        coordinate = text->trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (!std::isfinite(coordinate))
        return std::nullopt;
    return coordinate;
}

bool validCoordinates(std::optional<double> lat, std::optional<double> lon)
{
    if (!lat || !lon)
        return false;
    // Written as "not within" so that NaN fails as well.
    if (!(std::abs(*lat) <= 90.0) || !(std::abs(*lon) <= 180.0))
        return false;
    return !(*lat == 0.0 && *lon == 0.0);
}

double haversineKm(double lat1, double lon1, double lat2, double lon2)
{
    const double dLat = (lat2 - lat1) * degreesToRadians;
    const double dLon = (lon2 - lon1) * degreesToRadians;
    const double sinLat = std::sin(dLat / 2);
    const double sinLon = std::sin(dLon / 2);
    const double a =
        sinLat * sinLat + std::cos(lat1 * degreesToRadians) * std::cos(lat2 * degreesToRadians) * sinLon * sinLon;
    return earthDiameterKm * std::asin(std::min(1.0, std::sqrt(a)));
}

std::optional<VpnServer> pickNearestServer(const QList<VpnServer> &servers, const std::optional<GeoPosition> &position)
{
    const auto firstOnline =
        std::find_if(servers.cbegin(), servers.cend(), [](const VpnServer &server) { return server.online; });
    if (firstOnline == servers.cend())
        return std::nullopt;

    if (position && position->hasCoordinates()) {
        const double userLat = *position->lat;
        const double userLon = *position->lon;
        const VpnServer *nearest = nullptr;
        double nearestKm = 0;
        for (auto it = firstOnline; it != servers.cend(); ++it) {
            if (!it->online || !validCoordinates(it->lat, it->lon))
                continue;
            const double km = haversineKm(userLat, userLon, *it->lat, *it->lon);
            // Strictly nearer only, so ties keep the earlier server.
            if (!nearest || km < nearestKm) {
                nearest = &*it;
                nearestKm = km;
            }
        }
        if (nearest)
            return *nearest;
    }

    if (position && position->countryCode && !position->countryCode->isEmpty()) {
        const QString &code = *position->countryCode;
        for (auto it = firstOnline; it != servers.cend(); ++it) {
            // toUpper() returns the same string data when it is upper case already.
            if (it->online && it->countryCode.toUpper() == code)
                return *it;
        }
    }

    return *firstOnline;
}

} // namespace Corvane
