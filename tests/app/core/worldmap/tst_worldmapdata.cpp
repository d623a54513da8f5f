/*
 * Checks the calculations behind the world map with fixed inputs and hand-worked results: which
 * cities are joined by routes, points on a curve, how the map is fitted to a canvas, and how the
 * land mask is read. The functions are called directly, without a window or a server, and the
 * table-driven tests take their rows from the slot ending in _data. The shipped mask is checked
 * twice, by well-known places and cell by cell against the source tree, which needs
 * CORVANE_SOURCE_DIR in the environment.
 */
#include "landmask.h"
#include "mapframe.h"
#include "worldmapdata.h"

#include <QFile>
#include <QTest>

using namespace Corvane;

namespace {

// Spaces the cities evenly along a diagonal. With 30 cities a step is about 3.3 degrees of
// latitude and 11.3 of longitude, from (-50,-170) up to about (46.7,158.7). A count of 0 gives an
// empty list without dividing.
QList<WorldCity> spreadCities(int count)
{
    QList<WorldCity> cities;
    for (int i = 0; i < count; ++i)
        cities.append({-50.0 + 100.0 * i / count, -170.0 + 340.0 * i / count});
    return cities;
}

// Ends each row with a newline, so callers can append a hand-made last row directly.
QByteArray maskText(int rows, int columns, char cell = '0')
{
    QByteArray text;
    for (int row = 0; row < rows; ++row)
        text += QByteArray(columns, cell) + '\n';
    return text;
}

} // namespace

class TestWorldMapData : public QObject
{
    Q_OBJECT

private slots:
    void routesFor_data()
    {
        QTest::addColumn<QList<WorldCity>>("cities");
        QTest::addColumn<QList<WorldRoute>>("routes");

        QTest::newRow("no cities") << QList<WorldCity>{} << QList<WorldRoute>{};
        QTest::newRow("one city") << QList<WorldCity>{{10, 10}} << QList<WorldRoute>{};
        // With four cities the search begins two places further on, wrapping at the end: 0 goes to
        // 2 and 3 goes to 1. Routes have a direction, so 0 to 2 and 2 to 0 both count.
        QTest::newRow("partners from the opposite half")
            << QList<WorldCity>{{0, 0}, {0, 10}, {0, 50}, {0, 60}} << QList<WorldRoute>{{0, 2}, {1, 3}, {2, 0}, {3, 1}};
        // City 0 would begin with city 2, which is too near, and moves on to 3. City 2 passes over
        // 0 and 1 before reaching 3. The 40 degrees of latitude suffice alone, with no gap in
        // longitude.
        QTest::newRow("near partners are passed over")
            << QList<WorldCity>{{0, 0}, {1, 1}, {2, 2}, {40, 0}} << QList<WorldRoute>{{0, 3}, {1, 3}, {2, 3}, {3, 1}};
        // Exactly 25 degrees of longitude or 15 of latitude is not far enough.
        QTest::newRow("gaps on the limit") << QList<WorldCity>{{0, 0}, {0, 25}, {15, 0}} << QList<WorldRoute>{};
        QTest::newRow("one far city") << QList<WorldCity>{{0, 0}, {0, 1}, {0, 100}}
                                      << QList<WorldRoute>{{0, 2}, {1, 2}, {2, 0}};
    }

    void routesFor()
    {
        QFETCH(QList<WorldCity>, cities);
        QFETCH(QList<WorldRoute>, routes);
        QCOMPARE(WorldMap::routesFor(cities), routes);
    }

    void routesForStopsAtTwelve()
    {
        // City i is paired with i + 15, which is 50 degrees of latitude away, so all 30 cities
        // could have a route. The limit cuts the list after city 11.
        const QList<WorldRoute> routes = WorldMap::routesFor(spreadCities(30));
        QCOMPARE(routes.size(), WorldMap::maxRoutes);
        QCOMPARE(routes.first(), (WorldRoute{0, 15}));
        QCOMPARE(routes.last(), (WorldRoute{11, 26}));
    }

    void builtinRoutesJoinBuiltinCities()
    {
        QCOMPARE(WorldMap::builtinCities().size(), 21);
        QCOMPARE(WorldMap::builtinRoutes().size(), WorldMap::maxRoutes);
        for (const WorldRoute &route : WorldMap::builtinRoutes()) {
            QVERIFY(route.from >= 0 && route.from < 21);
            QVERIFY(route.to >= 0 && route.to < 21);
        }
        // Routes refer to cities by index, so the order of the built-in list matters. Reordering
        // it would redirect routes while the range checks above still passed; these two entries
        // pin it down.
        QCOMPARE(WorldMap::builtinCities().at(17), (WorldCity{35.68, 139.69}));
        QCOMPARE(WorldMap::builtinRoutes().at(1), (WorldRoute{6, 17}));
    }

    void bezier()
    {
        const QPointF p0(0, 0), p1(50, -100), p2(100, 0);
        QCOMPARE(WorldMap::bezier(p0, p1, p2, 0), p0);
        QCOMPARE(WorldMap::bezier(p0, p1, p2, 1), p2);
        // Quadratic weights at 0.5 are 1/4, 1/2 and 1/4, giving x = 25 + 25 and y = -50. The curve
        // reaches only half way to the control point.
        QCOMPARE(WorldMap::bezier(p0, p1, p2, 0.5), QPointF(50, -50));
        QCOMPARE(WorldMap::bezier(p0, p1, p2, 0.25), QPointF(25, -37.5));
    }

    void frameLandscape()
    {
        const MapFrame frame = MapFrame::forCanvas({1100, 750});
        // The map is 1.04 times as wide as a landscape canvas. 160 columns and 63 rows of square
        // cells then give the pitch, 1144 / 160 = 7.15, and the height.
        QCOMPARE(frame.width, 1144.0);
        QCOMPARE(frame.height, 1144.0 * 63 / 160);
        QCOMPARE(frame.pitch, 7.15);
        // Longitude 12 sits in the middle; the map is centred vertically.
        QCOMPARE(frame.project({0, 12}).x(), 550.0);
        QCOMPARE(frame.top + frame.height / 2, 375.0);
        QCOMPARE(frame.project({84, -180}), QPointF(frame.left, frame.top));
        QCOMPARE(frame.project({-58, 180}), QPointF(frame.left + frame.width, frame.top + frame.height));
        // A square canvas counts as landscape.
        QCOMPARE(MapFrame::forCanvas({600, 600}).width, 624.0);
    }

    void framePortrait()
    {
        const MapFrame frame = MapFrame::forCanvas({400, 800});
        QCOMPARE(frame.width, 920.0); // 1.15 x height beats the width
        QCOMPARE(frame.project({0, -32}).x(), 200.0);
        // On a portrait canvas the map's middle sits at 40 percent of the height, 0.4 x 800, and
        // not at half.
        QCOMPARE(frame.top + frame.height / 2, 320.0);
        QCOMPARE(MapFrame::forCanvas({700, 710}).width, 816.5);
        // One pixel more height than width is enough to switch rules: 1.15 x 1001 here, where a
        // square canvas takes 1.04 times its width.
        QCOMPARE(MapFrame::forCanvas({1000, 1001}).width, 1151.15);
    }

    void shippedMaskHasTheContinents()
    {
        const LandMask &mask = LandMask::shipped();
        // Roughly 3 cells in 10 are land in this band of latitudes.
        QVERIFY2(mask.landCount() > 2500 && mask.landCount() < 3600, QByteArray::number(mask.landCount()));

        struct Place
        {
            const char *name;
            double lat;
            double lon;
            bool land;
        };
        // The land points cover all four sign combinations of latitude and longitude, which helps
        // to expose a mirrored or swapped axis.
        const Place places[] = {
            {"Sahara", 23, 13, true},
            {"Siberia", 62, 100, true},
            {"Amazon", -5, -60, true},
            {"Australia", -25, 134, true},
            {"Greenland", 75, -40, true},
            {"Great Plains", 40, -100, true},
            {"central Pacific", 0, -150, false},
            {"North Atlantic", 35, -40, false},
            {"Indian Ocean", -20, 80, false},
            {"South Atlantic", -30, -15, false},
        };
        for (const Place &place : places)
            QVERIFY2(mask.isLandAt(place.lat, place.lon) == place.land, place.name);
    }

    void shippedMaskIsTheRepositoryFile()
    {
        // If the variable is unset, the path starts at /src; the failure message shows the path
        // that was tried.
        QFile file(qEnvironmentVariable("CORVANE_SOURCE_DIR") + QStringLiteral("/src/app/core/worldmap/landmask.txt"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray text = file.readAll();

        QString error;
        const std::optional<LandMask> mask = LandMask::parse(text, &error);
        QVERIFY2(mask, qPrintable(error));
        int rows = 0;
        // Counts the rows without the parser, as a second opinion on the file's shape. The empty
        // piece after a final newline is skipped, but a carriage return would count as a cell and
        // fail the length check.
        for (const QByteArray &line : text.split('\n')) {
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            QCOMPARE(line.size(), LandMask::columns);
            ++rows;
        }
        QCOMPARE(rows, LandMask::rows);
        // Catches a built-in mask that no longer matches the text file, even if only one cell
        // differs.
        for (int row = 0; row < LandMask::rows; ++row)
            for (int column = 0; column < LandMask::columns; ++column)
                QCOMPARE(LandMask::shipped().isLand(row, column), mask->isLand(row, column));
    }

    void parseRejectsMisshapenMasks_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one row short") << maskText(62, 160);
        QTest::newRow("one row too many") << maskText(64, 160);
        // The number of rows is right here and only the last row's length is wrong; the next row
        // of the table has the right length but a bad character.
        QTest::newRow("short row") << maskText(62, 160) + QByteArray(159, '1');
        QTest::newRow("foreign cell") << maskText(62, 160) + QByteArray(159, '1') + '2';
    }

    void parseRejectsMisshapenMasks()
    {
        QFETCH(QByteArray, text);
        QString error;
        // A rejected mask must also give a reason, so both the result and the message are checked.
        QVERIFY(!LandMask::parse(text, &error));
        QVERIFY(!error.isEmpty());
    }

    void parseReadsCellsSkippingComments()
    {
        // Mixes CRLF and LF line ends: the carriage return must not count as a cell. The header
        // and blank line are not rows, so 62 rows plus the one appended below make the required
        // 63.
        QByteArray text = "# header\r\n\r\n" + maskText(62, 160);
        text += QByteArray(159, '0') + "1\r\n";
        const std::optional<LandMask> mask = LandMask::parse(text);
        QVERIFY(mask);
        QCOMPARE(mask->landCount(), 1);
        QVERIFY(mask->isLand(62, 159));
        // Row 63 is just past the last one; asking for it must answer "no land".
        QVERIFY(!mask->isLand(63, 0));
        // Just inside the south-east corner, at latitude -58 and longitude 180, so it must land in
        // the last cell, row 62, column 159.
        QVERIFY(mask->isLandAt(-57.9, 179.9));
    }
};

QTEST_GUILESS_MAIN(TestWorldMapData)
#include "tst_worldmapdata.moc"
