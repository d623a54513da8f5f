#pragma once

#include "corvaneappexport.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace Corvane {

// The user's approximate location from the backend's geo-IP lookup.
struct CORVANE_APP_TESTS_EXPORT GeoPosition
{
    std::optional<QString> countryCode; // upper case; absent rather than empty
    std::optional<double> lat;
    std::optional<double> lon;

    // Both coordinates usable for distances (see validCoordinates()).
    bool hasCoordinates() const;
    // Good enough to pick a server: coordinates or a country.
    bool isKnown() const;

    // Anything but an object gives the empty position.
    static GeoPosition fromJson(const QJsonValue &value);
    // {"country_code", "lat", "lon"}, null where absent.
    QJsonObject toJson() const;

    static const GeoPosition empty;

    bool operator==(const GeoPosition &) const = default;
};

inline const GeoPosition GeoPosition::empty{};

} // namespace Corvane
