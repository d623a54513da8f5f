#include "citylayer.h"
#include "citymarker.h"
#include "landlayer.h"
#include "landmask.h"
#include "livecitylist.h"
#include "loopbackhttpserver.h"
#include "mapframe.h"
#include "worldmapcanvas.h"
#include "worldmapdata.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickView>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace Corvane;

namespace {

const QUrl kWrapper(QStringLiteral("qrc:/qt/qml/Corvane/qml/widgets/WorldMapBackground.qml"));
const QColor kDarkAccent = QColor::fromRgba(0xFF4F81EF);  // the dark palette's default accent
const QColor kLightAccent = QColor::fromRgba(0xFF2563EB); // the light palette's default accent

std::unique_ptr<QQuickView> showScene(const QUrl &source, QSize size, const QVariantMap &properties)
{
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setColor(Qt::black);
    view->setInitialProperties(properties);
    view->setSource(source);
    if (view->status() != QQuickView::Ready) {
        qWarning() << view->errors();
        return nullptr;
    }
    view->resize(size);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

std::unique_ptr<QQuickView> showInline(const QString &dir, const QByteArray &qml, QSize size)
{
    QFile file(dir + QStringLiteral("/Scene.qml"));
    if (!file.open(QIODevice::WriteOnly) || file.write(qml) != qml.size())
        return nullptr;
    file.close();
    return showScene(QUrl::fromLocalFile(file.fileName()), size, {});
}

int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

QColor pixel(const QImage &image, QPointF point)
{
    return image.pixelColor(int(std::floor(point.x())), int(std::floor(point.y())));
}

int lightness(QColor colour)
{
    return colour.red() + colour.green() + colour.blue();
}

void saveScreenshot(const QImage &image, const QString &name)
{
    const QString dir = QStringLiteral(CORVANE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    QVERIFY(image.save(dir + QLatin1Char('/') + name));
}

// How many land-mask cells on the canvas show a dot where the mask has land
// and none where it has sea, judged by the dot's centre against the gap
// between dots. Cells under city markers and arcs are not judged.
struct MaskAgreement
{
    int judged = 0;
    int agreeing = 0;
};

MaskAgreement compareWithMask(const QImage &image, const MapFrame &frame, const QList<QPointF> &cities)
{
    MaskAgreement result;
    const QRectF inside(0, 0, image.width() - 1, image.height() - 1);
    for (int row = 0; row < LandMask::rows; ++row) {
        for (int column = 0; column < LandMask::columns; ++column) {
            const QPointF centre = frame.cellCentre(row, column);
            const QPointF gap = centre + QPointF(frame.pitch / 2, frame.pitch / 2);
            if (!inside.contains(centre) || !inside.contains(gap))
                continue;
            const bool nearCity = std::any_of(cities.begin(), cities.end(), [&](QPointF city) {
                return QLineF(city, centre).length() < 5 * frame.pitch;
            });
            if (nearCity)
                continue;
            const bool dotSeen = lightness(pixel(image, centre)) - lightness(pixel(image, gap)) > 30;
            ++result.judged;
            if (dotSeen == LandMask::shipped().isLand(row, column))
                ++result.agreeing;
        }
    }
    return result;
}

} // namespace

class TestWorldMapScene : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_server.listen()); }

    // The still picture (reduced motion), in the palettes' two accents and
    // on a portrait canvas; the screenshots are kept for review.
    void stillPicture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<QString>("file");
        QTest::newRow("dark") << QSize(1100, 750) << kDarkAccent << QStringLiteral("world-map-dark.png");
        QTest::newRow("light") << QSize(1100, 750) << kLightAccent << QStringLiteral("world-map-light.png");
        QTest::newRow("portrait") << QSize(480, 860) << kDarkAccent << QStringLiteral("world-map-portrait.png");
    }

    void stillPicture()
    {
        QFETCH(QSize, size);
        QFETCH(QColor, accent);
        QFETCH(QString, file);

        auto view = showScene(kWrapper, size, {{"accent", accent}, {"reducedMotion", true}});
        QVERIFY(view);
        auto *map = qobject_cast<WorldMapCanvas *>(view->rootObject());
        QVERIFY(map);
        QCOMPARE(map->objectName(), QStringLiteral("world_map_background"));
        QCOMPARE(map->clock(), WorldMapCanvas::stillClock);
        QVERIFY(!map->isRunning());

        const QImage image = view->grabWindow();
        QCOMPARE(image.size(), size);
        saveScreenshot(image, file);

        // The backdrop: dark navy, lighter towards the upper middle.
        const QColor corner = image.pixelColor(0, size.height() - 1);
        QVERIFY2(corner.blue() > corner.red() && lightness(corner) < 3 * 0x30, qPrintable(corner.name()));
        const QColor edge = QColor::fromRgba(0xFF060A14);
        QVERIFY(distance(corner, edge) < 20);

        const MapFrame frame = MapFrame::forCanvas(size);
        QList<QPointF> cities;
        for (const WorldCity &city : WorldMap::builtinCities())
            cities.append(frame.project(city));

        // The land dots are where the continents are.
        const MaskAgreement agreement = compareWithMask(image, frame, cities);
        QVERIFY2(agreement.judged > 2000, QByteArray::number(agreement.judged));
        QVERIFY2(agreement.agreeing >= agreement.judged * 0.97,
                 qPrintable(QStringLiteral("%1 of %2").arg(agreement.agreeing).arg(agreement.judged)));

        // Every city on the canvas has its core in the accent colour.
        int shown = 0;
        for (const QPointF &city : std::as_const(cities)) {
            if (!QRectF(2, 2, size.width() - 4, size.height() - 4).contains(city))
                continue;
            ++shown;
            QVERIFY2(
                distance(pixel(image, city), accent) <= 12,
                qPrintable(QStringLiteral("%1 at %2,%3").arg(pixel(image, city).name()).arg(city.x()).arg(city.y())));
        }
        QVERIFY(shown >= (size.width() > size.height() ? 20 : 10));

        // At clock 0.35 the first comet (New York to London) is past the middle
        // of its arc: its head glows in the accent.
        const QPointF p0 = cities[0], p2 = cities[9];
        const double chord = QLineF(p0, p2).length();
        const QPointF p1 = (p0 + p2) / 2 - QPointF(0, 0.22 * chord);
        const QPointF head = WorldMap::bezier(p0, p1, p2, 0.29 * 0 + 1.6 * 0.35);
        if (QRectF(QPointF(0, 0), QSizeF(size)).contains(head)) {
            QVERIFY2(distance(pixel(image, head), accent) < distance(pixel(image, head), edge) / 3,
                     qPrintable(pixel(image, head).name()));
        }

        // Standing still: nothing changes.
        const int ticks = map->cityLayer()->tickCount();
        QTest::qWait(150);
        QCOMPARE(view->grabWindow(), image);
        QCOMPARE(map->cityLayer()->tickCount(), ticks);
    }

    void animatesOnlyTheCityLayer()
    {
        auto view = showScene(kWrapper, {1100, 750}, {});
        QVERIFY(view);
        auto *map = qobject_cast<WorldMapCanvas *>(view->rootObject());
        QVERIFY(map->isRunning());
        const double start = map->clock();
        QVERIFY(QTest::qWaitFor([map] { return map->cityLayer()->tickCount() >= 5; }, 5000));
        QVERIFY(map->clock() != start);
        QCOMPARE(map->landLayer()->paintCount(), 1);
        // The moving layer covers only the band where cities and arcs are.
        QVERIFY(map->cityLayer()->height() < 0.8 * map->height());

        // Asking for reduced motion freezes the picture at the still clock.
        map->setReducedMotion(true);
        QVERIFY(!map->isRunning());
        QCOMPARE(map->clock(), WorldMapCanvas::stillClock);
        map->setReducedMotion(false);
        QVERIFY(map->isRunning());

        // A new size paints the land once more.
        view->resize(900, 700);
        QVERIFY(QTest::qWaitFor([map] { return map->landLayer()->paintCount() == 2; }, 5000));
        QTest::qWait(100);
        QCOMPARE(map->landLayer()->paintCount(), 2);
    }

    // A city's ring is drawn in steps of about a pixel: a few dozen pictures,
    // each made once, hold every look it takes, and no step is big enough
    // to be seen.
    void pulsesInPixelSteps()
    {
        const double pitch = MapFrame::forCanvas({1100, 750}).pitch;
        QSet<int> drawn;
        for (int i = 0; i < 1000; ++i)
            drawn.insert(CityMarker::stepOf(i / 1000.0, pitch));
        QCOMPARE(drawn.size(), CityMarker::pulseSteps(pitch));
        // The ring grows by less than the marker's reach, in pixels.
        const double reach = CityMarker::reach(pitch);
        QVERIFY2(drawn.size() < reach && drawn.size() > reach / 2, qPrintable(QString::number(drawn.size())));
    }

    // Nobody sees the map: no ticks, so no frames. It goes on where it stopped.
    void standsStillWhileUnseen()
    {
        auto view = showScene(kWrapper, {800, 600}, {});
        QVERIFY(view);
        auto *map = qobject_cast<WorldMapCanvas *>(view->rootObject());
        QVERIFY(map->isRunning());
        const auto ticksStay = [map] {
            const int ticks = map->cityLayer()->tickCount();
            QTest::qWait(200);
            return map->cityLayer()->tickCount() == ticks;
        };

        view->hide(); // the window hidden to the tray
        QVERIFY(!map->isRunning());
        QVERIFY(ticksStay());
        const double stopped = map->clock();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QVERIFY(map->isRunning());
        QVERIFY(QTest::qWaitFor([map] { return map->cityLayer()->tickCount() > 0; }, 2000));
        QVERIFY2(map->clock() - stopped < 0.1, qPrintable(QString::number(map->clock() - stopped)));

        map->setVisible(false); // a page pushed over the sign-in form
        QVERIFY(!map->isRunning());
        QVERIFY(ticksStay());
        map->setVisible(true);
        QVERIFY(map->isRunning());
    }

    // More live cities than built-in ones arrive while the map is on screen:
    // each new city is drawn like the others.
    void growsToMoreLiveCities()
    {
        QString locations;
        for (int i = 0; i < 30; ++i)
            locations +=
                QStringLiteral("%1{\"lat\":%2,\"lon\":%3}").arg(i ? "," : "").arg(-40 + 3 * i).arg(-150 + 10 * i);
        m_server.setHandler([locations](const HttpRequest &) {
            return HttpAnswer::raw(200, QStringLiteral("{\"locations\":[%1]}").arg(locations).toUtf8());
        });
        LiveCityList live(m_server.baseUrl());
        auto view = showScene(kWrapper, {1100, 750}, {{"liveCities", QVariant::fromValue(&live)}});
        QVERIFY(view);
        auto *map = qobject_cast<WorldMapCanvas *>(view->rootObject());
        QCOMPARE(map->cityCount(), 21);
        QVERIFY(QTest::qWaitFor([map] { return map->cityCount() == 30; }, 10000));
        const QPointF last = MapFrame::forCanvas({1100, 750}).project({-40 + 3 * 29, -150 + 10 * 29});
        QTRY_COMPARE_WITH_TIMEOUT(distance(pixel(view->grabWindow(), last), kDarkAccent) <= 12, true, 5000);
    }

    void showsLiveLocationsWhenLoaded()
    {
        // Four cities; New York is not among them.
        m_server.setHandler([](const HttpRequest &) {
            return HttpAnswer::raw(
                200,
                R"({"locations":[{"lat":52.52,"lon":13.4},{"lat":-23.55,"lon":-46.63},{"lat":19.08,"lon":72.88},{"lat":-36.85,"lon":174.76}]})");
        });
        LiveCityList live(m_server.baseUrl());
        auto view =
            showScene(kWrapper, {1100, 750}, {{"reducedMotion", true}, {"liveCities", QVariant::fromValue(&live)}});
        QVERIFY(view);
        auto *map = qobject_cast<WorldMapCanvas *>(view->rootObject());
        QCOMPARE(map->cityCount(), 21);
        QVERIFY(QTest::qWaitFor([map] { return map->cityCount() == 4; }, 10000));
        QCOMPARE(map->routes(), WorldMap::routesFor(*live.cities()));

        const MapFrame frame = MapFrame::forCanvas({1100, 750});
        QTRY_COMPARE_WITH_TIMEOUT(distance(pixel(view->grabWindow(), frame.project({52.52, 13.4})), kDarkAccent) <= 12,
                                  true, 5000);
        const QImage image = view->grabWindow();
        QVERIFY(distance(pixel(image, frame.project(WorldMap::builtinCities().first())), kDarkAccent) > 100);

        // A second map on the same list starts with the live cities and asks no more.
        const int requests = m_server.count(QStringLiteral("/locations"));
        auto second = showScene(kWrapper, {600, 400}, {{"liveCities", QVariant::fromValue(&live)}});
        QVERIFY(second);
        QCOMPARE(qobject_cast<WorldMapCanvas *>(second->rootObject())->cityCount(), 4);
        QCOMPARE(m_server.count(QStringLiteral("/locations")), requests);
    }

    // The splash emblem: the orbit's dots ride on the rim and are drawn whole
    // even where they spill over the item; the ring leaves its gap.
    void emblemPainters()
    {
        auto view = showInline(
            m_dir.path(),
            "import QtQuick\nimport Corvane\n"
            "Rectangle {\n"
            "    color: \"black\"\n"
            "    OrbitPainter { objectName: \"orbit\"; x: 20; y: 20; width: 140; height: 140; color: \"#ff0000\"; progress: 0.25 }\n"
            "    ArcPainter { objectName: \"ring\"; x: 200; y: 35; width: 110; height: 110; color: \"white\" }\n"
            "}\n",
            {340, 180});
        QVERIFY(view);
        const QImage image = view->grabWindow();
        saveScreenshot(image, QStringLiteral("splash-emblem.png"));

        // Orbit at a quarter turn: the first dot straight below the centre, on
        // the bottom edge and half outside the item; the others 120 degrees on.
        const QPointF centre(90, 90);
        const QColor first = image.pixelColor(90, 162);
        QVERIFY2(first.red() > 200 && first.green() < 40, qPrintable(first.name()));
        const QPointF second =
            centre + 70 * QPointF(std::cos(M_PI / 2 + 2 * M_PI / 3), std::sin(M_PI / 2 + 2 * M_PI / 3));
        const QPointF third =
            centre + 70 * QPointF(std::cos(M_PI / 2 + 4 * M_PI / 3), std::sin(M_PI / 2 + 4 * M_PI / 3));
        QVERIFY(pixel(image, second).red() > pixel(image, third).red()); // fainter each
        QVERIFY(pixel(image, third).red() > 80);
        QCOMPARE(image.pixelColor(90, 20), QColor(Qt::black)); // nothing at the top

        // Ring: drawn at the bottom and the top, with the outer half of the
        // stroke outside the item; the gap lies between 324 and 360 degrees.
        const QPointF ring(255, 90);
        auto at = [&](double degrees, double radius) {
            const double a = degrees * M_PI / 180;
            return lightness(pixel(image, ring + radius * QPointF(std::cos(a), std::sin(a))));
        };
        QVERIFY(at(90, 55) > 600);
        QVERIFY(at(90, 55.5) > 600); // below the item's bottom edge
        QVERIFY(at(270, 55) > 600);
        QVERIFY(at(200, 55) > 600); // where the arcs overlap
        QVERIFY(at(342, 55) < 30);
        QVERIFY(at(45, 30) < 30); // hollow inside
    }

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestWorldMapScene)
#include "tst_worldmapscene.moc"
