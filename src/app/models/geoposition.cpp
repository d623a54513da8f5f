#include "geoposition.h"

#include "models/geo.h"
#include "jsonvalues.h"

namespace Corvane {

bool GeoPosition::hasCoordinates() const
{
    return validCoordinates(lat, lon);
}

bool GeoPosition::isKnown() const
{
    return hasCoordinates() || countryCode.has_value();
}

GeoPosition GeoPosition::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return empty;
    const QJsonObject object = value.toObject();

    GeoPosition position;
    const QString code = JsonValues::trimmedText(object.value(QLatin1String("country_code"))).toUpper();
    if (!code.isEmpty())
        position.countryCode = code;
    position.lat = parseCoordinate(object.value(QLatin1String("lat")));
    position.lon = parseCoordinate(object.value(QLatin1String("lon")));
    return position;
}

QJsonObject GeoPosition::toJson() const
{
    const auto orNull = [](const auto &optional) {
        return optional ? QJsonValue(*optional) : QJsonValue(QJsonValue::Null);
    };
    return {
        {QLatin1String("country_code"), orNull(countryCode)},
        {QLatin1String("lat"), orNull(lat)},
        {QLatin1String("lon"), orNull(lon)},
    };
}

} // namespace Corvane
