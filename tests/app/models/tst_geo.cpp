/*
 * Checks the geographic helpers behind the choice of a server: reading a coordinate from JSON,
 * judging a pair of coordinates, measuring distance and picking the nearest server. Each comes as
 * two slots, where the _data slot fills a table and QTest then runs the slot of the same name once
 * per row. Inputs are built in memory, so no window or network is involved. The picking table
 * fixes the order of fallbacks: distance first, then country, then the first server online.
 */
#include "models/geo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Corvane;

// Lets a GeoPosition travel inside a QVariant, which the data table's column and QFETCH depend on.
Q_DECLARE_METATYPE(GeoPosition)

namespace {

// Text that isn't valid JSON leaves an empty array, whose first() is an undefined value. A typo in
// a row would therefore look like a missing field.
QJsonValue value(const QByteArray &json)
{
    // Wrapped in an array so scalars parse as well.
    return QJsonDocument::fromJson("[" + json + "]").array().first();
}

// The id doubles as the name and the address is fixed, so rows differ in country, coordinates,
// online state and place in the list.
VpnServer server(const char *id, const char *countryCode, std::optional<double> lat, std::optional<double> lon,
                 bool online = true)
{
    VpnServer s;
    s.id = QString::fromLatin1(id);
    s.name = s.id;
    s.countryCode = QString::fromLatin1(countryCode);
    s.ip = QStringLiteral("127.0.0.1");
    s.lat = lat;
    s.lon = lon;
    s.online = online;
    return s;
}

GeoPosition at(std::optional<double> lat, std::optional<double> lon, const char *countryCode = nullptr)
{
    GeoPosition position;
    position.lat = lat;
    position.lon = lon;
    // Without a code the country stays absent, which is not the same as being present but empty.
    if (countryCode)
        position.countryCode = QString::fromLatin1(countryCode);
    return position;
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

class TestGeo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseCoordinate_data()
    {
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<QVariant>("coordinate"); // invalid = absent

        QTest::newRow("number") << value("48.85") << QVariant(48.85);
        QTest::newRow("negative integer") << value("-74") << QVariant(-74.0);
        QTest::newRow("numeric text") << value(R"("48.85")") << QVariant(48.85);
        QTest::newRow("padded text") << value(R"("  -3.5 ")") << QVariant(-3.5);
        QTest::newRow("exponent text") << value(R"("1e1")") << QVariant(10.0);
        QTest::newRow("word") << value(R"("north")") << QVariant();
        QTest::newRow("empty text") << value(R"("")") << QVariant();
        QTest::newRow("null") << value("null") << QVariant();
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QVariant();
        QTest::newRow("bool") << value("true") << QVariant();
        QTest::newRow("array") << value("[1]") << QVariant();
        QTest::newRow("NaN text") << value(R"("NaN")") << QVariant();
        QTest::newRow("infinite text") << value(R"("inf")") << QVariant();
        // 1e400 is beyond the largest double, about 1.8e308, and so counts as absent. The 1e300 in
        // the next row still fits and is kept, since parsing doesn't judge whether a coordinate is
        // plausible.
        QTest::newRow("overflowing text") << value(R"("1e400")") << QVariant();
        QTest::newRow("large but finite") << value("1e300") << QVariant(1e300);
    }

    void parseCoordinate()
    {
        QFETCH(QJsonValue, json);
        QFETCH(QVariant, coordinate);

        // The leading :: reaches the function under test. Without it the name would refer to this
        // slot.
        const std::optional<double> parsed = ::parseCoordinate(json);
        QCOMPARE(parsed.has_value(), coordinate.isValid());
        if (parsed)
            QCOMPARE(*parsed, coordinate.toDouble());
    }

    void validCoordinates_data()
    {
        QTest::addColumn<QVariant>("lat");
        QTest::addColumn<QVariant>("lon");
        QTest::addColumn<bool>("valid");

        QTest::newRow("paris") << QVariant(48.85) << QVariant(2.35) << true;
        QTest::newRow("on the equator") << QVariant(0.0) << QVariant(10.0) << true;
        QTest::newRow("on the meridian") << QVariant(10.0) << QVariant(0.0) << true;
        // The limits belong to the valid range: 90 either way for latitude, 180 for longitude.
        QTest::newRow("corners") << QVariant(-90.0) << QVariant(180.0) << true;
        // A single zero is fine, as the equator and meridian rows show. Only both together count
        // as no position.
        QTest::newRow("null island") << QVariant(0.0) << QVariant(0.0) << false;
        QTest::newRow("no lat") << QVariant() << QVariant(2.35) << false;
        QTest::newRow("no lon") << QVariant(48.85) << QVariant() << false;
        QTest::newRow("lat 95") << QVariant(95.0) << QVariant(10.0) << false;
        QTest::newRow("lat just below -90") << QVariant(-90.0001) << QVariant(10.0) << false;
        QTest::newRow("lon 180.5") << QVariant(10.0) << QVariant(180.5) << false;
        // Every ordered comparison with NaN is false, so a test for "too small or too large" would
        // let it through. These rows demand that it is turned down.
        QTest::newRow("NaN lat") << QVariant(notANumber) << QVariant(10.0) << false;
        QTest::newRow("NaN lon") << QVariant(10.0) << QVariant(notANumber) << false;
        QTest::newRow("infinite") << QVariant(infinity) << QVariant(10.0) << false;
    }

    void validCoordinates()
    {
        QFETCH(QVariant, lat);
        QFETCH(QVariant, lon);
        // Columns hold a plain QVariant in which invalid means absent; this makes it the optional
        // that the function takes.
        const auto optional = [](const QVariant &v) {
            return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt;
        };
        QTEST(::validCoordinates(optional(lat), optional(lon)), "valid");
    }

    void haversine_data()
    {
        QTest::addColumn<double>("lat1");
        QTest::addColumn<double>("lon1");
        QTest::addColumn<double>("lat2");
        QTest::addColumn<double>("lon2");
        QTest::addColumn<double>("km");

        QTest::newRow("London to Paris") << 51.5074 << -0.1278 << 48.8566 << 2.3522 << 343.56;
        QTest::newRow("New York to Los Angeles") << 40.7128 << -74.0060 << 34.0522 << -118.2437 << 3935.75;
        QTest::newRow("same point") << 48.85 << 2.35 << 48.85 << 2.35 << 0.0;
        // Half the circumference: the rounding guard keeps asin's argument at 1.
        QTest::newRow("antipodes") << 0.0 << 0.0 << 0.0 << 180.0 << 20015.11;
        // The longitudes differ by 359 in numbers but by 1 degree on the globe. One degree of the
        // equator is 20015.11 / 180 = 111.195 km, within the tolerance of the expected 111.19.
        QTest::newRow("across the date line") << 0.0 << 179.5 << 0.0 << -179.5 << 111.19;
    }

    void haversine()
    {
        QFETCH(double, lat1);
        QFETCH(double, lon1);
        QFETCH(double, lat2);
        QFETCH(double, lon2);
        QFETCH(double, km);

        const double there = haversineKm(lat1, lon1, lat2, lon2);
        const double back = haversineKm(lat2, lon2, lat1, lon1);
        // The tolerance is tight enough to fix the earth radius: the antipodes row needs about
        // 6371.01 km, while a plain 6371 would give 20015.09 and miss 20015.11 by more than 0.01.
        QVERIFY2(std::abs(there - km) < 0.01, qPrintable(QString::number(there, 'f', 3)));
        // Swapping the ends may change no more than the last digits, hence the much smaller
        // tolerance.
        QVERIFY(std::abs(there - back) < 1e-9);
    }

    void pickNearestServer_data()
    {
        QTest::addColumn<QList<VpnServer>>("servers");
        QTest::addColumn<bool>("hasPosition");
        QTest::addColumn<GeoPosition>("position");
        QTest::addColumn<QString>("expected"); // empty = no server

        const VpnServer paris = server("par", "FR", 48.85, 2.35);
        const VpnServer frankfurt = server("fra", "DE", 50.11, 8.68);
        const VpnServer berlinOffline = server("ber", "DE", 52.52, 13.40, false);
        const VpnServer newYork = server("nyc", "US", 40.71, -74.0);
        const VpnServer polarFrance = server("pol", "FR", 95.0, 2.0);
        const VpnServer tokyoNoCoordinates = server("tok", "JP", std::nullopt, std::nullopt);
        // The order matters. New York is first and online, so it is the answer when neither
        // distance nor country decides. Frankfurt is the only German server online, and Paris the
        // only French one.
        const QList<VpnServer> catalogue{newYork, frankfurt, berlinOffline, paris, tokyoNoCoordinates};

        const GeoPosition berlin = at(52.5, 13.4, "DE");
        // The Berlin server is closest but offline, so it drops out and Frankfurt wins.
        QTest::newRow("nearest online by distance") << catalogue << true << berlin << "fra";
        // The code says US, yet the coordinates lie beside Paris. Usable coordinates are tried
        // first, and the country is not consulted once they give a result.
        QTest::newRow("distance beats country") << catalogue << true << at(48.9, 2.3, "US") << "par";
        QTest::newRow("no position: first online")
            << QList<VpnServer>{berlinOffline, paris, frankfurt} << false << GeoPosition() << "par";
        // A position with nothing in it has to behave like no position at all.
        QTest::newRow("empty position: first online") << catalogue << true << GeoPosition() << "nyc";
        QTest::newRow("country only") << catalogue << true << at(std::nullopt, std::nullopt, "FR") << "par";
        QTest::newRow("(0, 0) falls back to country") << catalogue << true << at(0.0, 0.0, "FR") << "par";
        QTest::newRow("(0, 0) and no country: first online") << catalogue << true << at(0.0, 0.0) << "nyc";
        QTest::newRow("country with only offline servers: first online")
            << QList<VpnServer>{newYork, berlinOffline} << true << at(std::nullopt, std::nullopt, "DE") << "nyc";
        const QList<VpnServer> withoutCoordinates{server("nyc", "US", std::nullopt, std::nullopt), tokyoNoCoordinates};
        // The position is usable but no server can be measured, so the country decides and "tok"
        // wins although "nyc" is listed first.
        QTest::newRow("no server with coordinates: country")
            << withoutCoordinates << true << at(35.7, 139.7, "JP") << "tok";
        // Both servers share one spot, so their distances are equal. Together with the reversed
        // row this shows that list order decides, not the id.
        QTest::newRow("ties go to the earlier server")
            << QList<VpnServer>{server("a", "FR", 48.85, 2.35), server("b", "FR", 48.85, 2.35)} << true << berlin
            << "a";
        QTest::newRow("ties go to the earlier server, reversed")
            << QList<VpnServer>{server("b", "FR", 48.85, 2.35), server("a", "FR", 48.85, 2.35)} << true << berlin
            << "b";
        // The French server is first and matches the country, but its latitude can't be measured.
        // New York has valid coordinates, so distance settles it before the country is looked at.
        QTest::newRow("latitude 95 is ignored for distance")
            << QList<VpnServer>{polarFrance, newYork} << true << at(48.9, 2.3, "FR") << "nyc";
        QTest::newRow("latitude 95 may still win by country")
            << QList<VpnServer>{newYork, polarFrance} << true << at(std::nullopt, std::nullopt, "FR") << "pol";
        QTest::newRow("only invalid coordinates: country")
            << QList<VpnServer>{polarFrance, tokyoNoCoordinates} << true << at(48.9, 2.3, "JP") << "tok";
        QTest::newRow("lower-case server code matches")
            << QList<VpnServer>{newYork, server("lyo", "fr", std::nullopt, std::nullopt)} << true
            << at(std::nullopt, std::nullopt, "FR") << "lyo";
        // No fallback brings back an offline server: with none online there is no result.
        QTest::newRow("all offline") << QList<VpnServer>{berlinOffline} << true << berlin << "";
        QTest::newRow("empty list") << QList<VpnServer>() << false << GeoPosition() << "";
    }

    void pickNearestServer()
    {
        QFETCH(QList<VpnServer>, servers);
        QFETCH(bool, hasPosition);
        QFETCH(GeoPosition, position);
        QFETCH(QString, expected);

        // The flag separates "no position" from "a position that is empty", which the position
        // column alone could not express.
        const std::optional<VpnServer> picked =
            ::pickNearestServer(servers, hasPosition ? std::optional<GeoPosition>(position) : std::nullopt);
        // No result is mapped to an empty id, which is unambiguous because each server in the
        // table has a non-empty one.
        QCOMPARE(picked ? picked->id : QString(), expected);
    }
};

// Only plain values are handled, so a core application object is enough and the tests run without
// a display.
QTEST_GUILESS_MAIN(TestGeo)
#include "tst_geo.moc"
