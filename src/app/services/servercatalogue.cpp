#include "servercatalogue.h"

#include "models/geo.h"
#include "models/formatexception.h"
#include "models/jsonvalues.h"

#include <QJsonArray>

#include <array>

namespace Corvane {

namespace {

// Two upper-case ASCII letters index a flat 26 × 26 table, so a lookup per
// server costs no hashing and no allocation.
constexpr int letterCount = 26;
constexpr int codeSlots = letterCount * letterCount;

int codeIndex(QStringView code)
{
    if (code.size() != 2)
        return -1;
    const char16_t first = code[0].unicode();
    const char16_t second = code[1].unicode();
    if (first < u'A' || first > u'Z' || second < u'A' || second > u'Z')
        return -1;
    return (first - u'A') * letterCount + (second - u'A');
}

struct CountryName
{
    const char16_t *code;
    QString name;
};

const std::array<QString, codeSlots> &countryNames()
{
    static const std::array<QString, codeSlots> table = [] {
        const CountryName names[] = {
            {u"US", QStringLiteral("United States")}, {u"CA", QStringLiteral("Canada")},
            {u"BR", QStringLiteral("Brazil")},        {u"MX", QStringLiteral("Mexico")},
            {u"AR", QStringLiteral("Argentina")},     {u"GB", QStringLiteral("United Kingdom")},
            {u"DE", QStringLiteral("Germany")},       {u"FR", QStringLiteral("France")},
            {u"NL", QStringLiteral("Netherlands")},   {u"SE", QStringLiteral("Sweden")},
            {u"CH", QStringLiteral("Switzerland")},   {u"ES", QStringLiteral("Spain")},
            {u"IT", QStringLiteral("Italy")},         {u"PL", QStringLiteral("Poland")},
            {u"IE", QStringLiteral("Ireland")},       {u"NO", QStringLiteral("Norway")},
            {u"FI", QStringLiteral("Finland")},       {u"JP", QStringLiteral("Japan")},
            {u"SG", QStringLiteral("Singapore")},     {u"KR", QStringLiteral("South Korea")},
            {u"IN", QStringLiteral("India")},         {u"HK", QStringLiteral("Hong Kong")},
            {u"TW", QStringLiteral("Taiwan")},        {u"AU", QStringLiteral("Australia")},
            {u"NZ", QStringLiteral("New Zealand")},   {u"TH", QStringLiteral("Thailand")},
            {u"MY", QStringLiteral("Malaysia")},      {u"AE", QStringLiteral("United Arab Emirates")},
            {u"SA", QStringLiteral("Saudi Arabia")},  {u"BH", QStringLiteral("Bahrain")},
            {u"QA", QStringLiteral("Qatar")},         {u"KW", QStringLiteral("Kuwait")},
            {u"OM", QStringLiteral("Oman")},          {u"JO", QStringLiteral("Jordan")},
            {u"EG", QStringLiteral("Egypt")},         {u"ZA", QStringLiteral("South Africa")},
            {u"NG", QStringLiteral("Nigeria")},       {u"KE", QStringLiteral("Kenya")},
            {u"MA", QStringLiteral("Morocco")},
        };
        std::array<QString, codeSlots> byCode;
        for (const CountryName &entry : names)
            byCode[codeIndex(QStringView(entry.code))] = entry.name;
        return byCode;
    }();
    return table;
}

struct RegionCodes
{
    ServerRegion region;
    const char16_t *codes; // two letters per country, back to back
};

const std::array<ServerRegion, codeSlots> &regions()
{
    static const std::array<ServerRegion, codeSlots> table = [] {
        // Checked in this order, first match wins; everything else is Europe.
        const RegionCodes groups[] = {
            {ServerRegion::middleEast, u"AESAJOIQKWBHOMQALBPSILIRTR"},
            {ServerRegion::africa, u"ZANGKEEGMATNGH"},
            {ServerRegion::asia, u"JPKRSGHKTWTHVNMYIDPHINAUNZBDPK"},
            {ServerRegion::americas, u"USCABRMXARCLCOPE"},
        };
        std::array<ServerRegion, codeSlots> byCode;
        std::array<bool, codeSlots> assigned{};
        byCode.fill(ServerRegion::europe);
        for (const RegionCodes &group : groups) {
            const QStringView codes(group.codes);
            for (qsizetype i = 0; i + 1 < codes.size(); i += 2) {
                const int index = codeIndex(codes.mid(i, 2));
                if (!assigned[index]) {
                    byCode[index] = group.region;
                    assigned[index] = true;
                }
            }
        }
        return byCode;
    }();
    return table;
}

VpnServer serverFrom(const QJsonObject &entry)
{
    VpnServer server;
    // Upper-cased but deliberately not trimmed: the code is shown as given.
    server.countryCode = JsonValues::textOrEmpty(entry.value(QLatin1String("country_code"))).toUpper();

    const QString city = JsonValues::trimmedText(entry.value(QLatin1String("city")));
    const QString host = JsonValues::trimmedText(entry.value(QLatin1String("hostname")));
    const QString name = JsonValues::trimmedText(entry.value(QLatin1String("name")));

    server.id = JsonValues::textOrEmpty(entry.value(QLatin1String("id")));
    server.name = !name.isEmpty() ? name : !city.isEmpty() ? city : host;
    server.city = !city.isEmpty() ? city : host;

    const int index = codeIndex(server.countryCode);
    if (index >= 0) {
        const QString &known = countryNames()[index];
        server.country = known.isNull() ? server.countryCode : known;
        server.region = regions()[index];
    } else {
        server.country = server.countryCode;
        server.region = ServerRegion::europe;
    }

    server.ip = JsonValues::textOrEmpty(entry.value(QLatin1String("ip")));
    const QJsonValue online = entry.value(QLatin1String("online"));
    server.online = !(online.isBool() && !online.toBool());
    server.lat = parseCoordinate(entry.value(QLatin1String("lat")));
    server.lon = parseCoordinate(entry.value(QLatin1String("lon")));
    const QJsonValue wg = entry.value(QLatin1String("wg"));
    server.supportsWireGuard = wg.isBool() && wg.toBool();
    server.latency = 0;
    return server;
}

} // namespace

QList<VpnServer> parseServers(const QJsonObject &body)
{
    const QJsonValue value = body.value(QLatin1String("servers"));
    if (value.isNull() || value.isUndefined())
        return {};
    if (!value.isArray())
        throw FormatException(QStringLiteral("\"servers\" is not a list"));

    const QJsonArray entries = value.toArray();
    QList<VpnServer> servers;
    servers.reserve(entries.size());
    for (const QJsonValue &entry : entries) {
        if (entry.isObject())
            servers.append(serverFrom(entry.toObject()));
    }
    return servers;
}

QString countryFromCountryCode(const QString &countryCode)
{
    const int index = codeIndex(countryCode);
    if (index < 0)
        return countryCode;
    const QString &known = countryNames()[index];
    return known.isNull() ? countryCode : known;
}

ServerRegion regionFromCountryCode(const QString &countryCode)
{
    const int index = codeIndex(countryCode);
    return index < 0 ? ServerRegion::europe : regions()[index];
}

} // namespace Corvane
