#include "vpnserver.h"

#include "jsonvalues.h"

namespace Corvane {

namespace {

// Offset from an ASCII capital letter to its regional indicator symbol.
constexpr char32_t regionalIndicatorOffset = 127397;

QString placeWith(const QString &city, const QString &country, const QString &suffix)
{
    if (country.isEmpty())
        return city;
    if (city.compare(country, Qt::CaseInsensitive) == 0)
        return city;
    return city + QLatin1String(", ") + suffix;
}

} // namespace

QString VpnServer::place() const
{
    return placeWith(city, country, country);
}

QString VpnServer::placeShort() const
{
    return placeWith(city, country, countryCode);
}

QString VpnServer::flagEmoji() const
{
    const QString code = countryCode.toUpper();
    QString flag;
    flag.reserve(code.size() * 2);
    for (const QChar ch : code) {
        const char32_t codePoint = ch.unicode() + regionalIndicatorOffset;
        for (const char16_t unit : QChar::fromUcs4(codePoint))
            flag.append(QChar(unit));
    }
    return flag;
}

std::optional<VpnServer> VpnServer::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();

    VpnServer server;
    server.id = JsonValues::textOrEmpty(object.value(QLatin1String("id")));
    server.name = JsonValues::textOrEmpty(object.value(QLatin1String("name")));
    if (server.id.isEmpty() || server.name.isEmpty())
        return std::nullopt;

    server.country = JsonValues::textOrEmpty(object.value(QLatin1String("country")));
    server.countryCode = JsonValues::textOrEmpty(object.value(QLatin1String("country_code")));
    server.city = JsonValues::textOrEmpty(object.value(QLatin1String("city")));
    server.ip = JsonValues::textOrEmpty(object.value(QLatin1String("ip")));
    server.region = serverRegionFromName(JsonValues::textOrEmpty(object.value(QLatin1String("region"))))
                        .value_or(ServerRegion::europe);

    // Only real numbers: a stored record was written by us, text here means
    // something else wrote it.
    const QJsonValue lat = object.value(QLatin1String("lat"));
    if (lat.isDouble())
        server.lat = lat.toDouble();
    const QJsonValue lon = object.value(QLatin1String("lon"));
    if (lon.isDouble())
        server.lon = lon.toDouble();

    const QJsonValue wg = object.value(QLatin1String("wg"));
    server.supportsWireGuard = wg.isBool() && wg.toBool();
    return server;
}

QJsonObject VpnServer::toJson() const
{
    QJsonObject object{
        {QLatin1String("id"), id},
        {QLatin1String("name"), name},
        {QLatin1String("country"), country},
        {QLatin1String("country_code"), countryCode},
        {QLatin1String("city"), city},
        {QLatin1String("ip"), ip},
        {QLatin1String("region"), serverRegionName(region)},
    };
    if (lat)
        object.insert(QLatin1String("lat"), *lat);
    if (lon)
        object.insert(QLatin1String("lon"), *lon);
    if (supportsWireGuard)
        object.insert(QLatin1String("wg"), true);
    return object;
}

VpnServer VpnServer::copyWith(int newLatency) const
{
    VpnServer copy = *this;
    copy.latency = newLatency;
    return copy;
}

} // namespace Corvane
