/*
 * Loads city lists over real HTTP from a loopback server and checks what the answer leaves in a
 * LiveCityList. The server is shared by the whole test object, so init() puts back a good default
 * answer before a test runs, and request counts are taken as differences from a starting value.
 * Loading is asynchronous: a test sets its handler, calls load(), lets the event loop run until
 * loading ends, and only then looks at the cities. The last test replaces the loopback server with
 * a separate backend process.
 */
#include "backendprocess.h"
#include "livecitylist.h"
#include "loopbackhttpserver.h"

#include <QSignalSpy>
#include <QTest>

using namespace Corvane;

using namespace std::chrono_literals;

namespace {

using Cities = QList<WorldCity>;

// The points round to three different whole-degree cells, (41,-74), (52,0) and (36,140). That is
// just enough to be published, as the two-cell row below leaves nothing.
const QByteArray kThreeCities =
    R"({"locations":[{"lat":40.71,"lon":-74.01},{"lat":51.51,"lon":-0.13},{"lat":35.68,"lon":139.69}]})";

// Waits until the list has finished its load.
bool settle(LiveCityList &list)
{
    // qWaitFor keeps the event loop turning so the reply can arrive. True means only that loading
    // ended, not that it succeeded; false means ten seconds passed.
    return QTest::qWaitFor([&list] { return !list.isLoading(); }, 10000);
}

} // namespace

class TestLiveCityList : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots. If listening fails, Qt Test runs none of the tests.
    void initTestCase() { QVERIFY(m_server.listen()); }

    // Qt Test calls this before each test function and each data row, so a handler set by one test
    // does not leak into the next.
    void init()
    {
        m_server.setHandler([](const HttpRequest &) { return HttpAnswer::raw(200, kThreeCities); });
    }

    // What one answer of the server leaves behind: the list of cities, or
    // nothing (the map keeps its built-in cities).
    void loadRules_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<Cities>>("published");

        const Cities three{{40.71, -74.01}, {51.51, -0.13}, {35.68, 139.69}};
        QTest::newRow("three cities") << 200 << kThreeCities << std::optional(three);
        // 40.71,-74.01 and 40.6,-73.8 both round to (41,-74), so three elements give only two
        // distinct cells and nothing is published.
        QTest::newRow("two distinct whole-degree points")
            << 200
            << QByteArray(
                   R"({"locations":[{"lat":40.71,"lon":-74.01},{"lat":40.6,"lon":-73.8},{"lat":51.51,"lon":-0.13}]})")
            << std::optional<Cities>();
        // 41.2,-73.7 falls into cell (41,-74), already taken by the first element. It is dropped,
        // and the element after it still counts.
        QTest::newRow("first of a whole-degree cell wins")
            << 200
            << QByteArray(
                   R"({"locations":[{"lat":40.71,"lon":-74.01},{"lat":51.51,"lon":-0.13},{"lat":41.2,"lon":-73.7},{"lat":35.68,"lon":139.69}]})")
            << std::optional(three);
        // 0.5,-0.5 rounds to (1,-1) and so shadows 1.4,-1.4; 2.5,2.5 rounds to (3,3) and shadows
        // 3.4,2.6. The two points near zero share cell (0,0) whatever their signs. Rounding halves
        // to even would put the first point into (0,0) as well.
        QTest::newRow("halves round away from zero")
            << 200
            << QByteArray(
                   R"({"locations":[{"lat":0.5,"lon":-0.5},{"lat":1.4,"lon":-1.4},{"lat":-0.3,"lon":0.3},{"lat":0.3,"lon":-0.3},{"lat":2.5,"lon":2.5},{"lat":3.4,"lon":2.6}]})")
            << std::optional(Cities{{0.5, -0.5}, {-0.3, 0.3}, {2.5, 2.5}});
        QTest::newRow("missing, null and foreign elements are skipped")
            << 200
            << QByteArray(
                   R"({"locations":[{"lat":10,"lon":10},{"lon":20},{"lat":null,"lon":30},{"lat":40},"x",7,[1,2],null,{"lat":-20,"lon":-20},{"lat":50,"lon":50}]})")
            << std::optional(Cities{{10, 10}, {-20, -20}, {50, 50}});
        // Three good cities remain beside the text value, so merely skipping it would still
        // publish a list. Expecting nothing proves that a wrongly typed coordinate, unlike a
        // missing or null one, discards the whole answer.
        QTest::newRow("a text lat aborts the load")
            << 200
            << QByteArray(
                   R"({"locations":[{"lat":40.71,"lon":-74.01},{"lat":"51.51","lon":-0.13},{"lat":35.68,"lon":139.69},{"lat":1.35,"lon":103.82}]})")
            << std::optional<Cities>();
        QTest::newRow("a Boolean lon aborts the load")
            << 200
            << QByteArray(
                   R"({"locations":[{"lat":40.71,"lon":-74.01},{"lat":51.51,"lon":-0.13},{"lat":35.68,"lon":139.69},{"lat":1,"lon":true}]})")
            << std::optional<Cities>();
        QTest::newRow("locations not a list")
            << 200 << QByteArray(R"({"locations":{"lat":1,"lon":2}})") << std::optional<Cities>();
        QTest::newRow("no object") << 200 << QByteArray(R"([{"lat":1,"lon":2}])") << std::optional<Cities>();
        QTest::newRow("invalid JSON") << 200 << QByteArray(R"({"locations":[)") << std::optional<Cities>();
        // The body is good and 203 is a success code too, so this row fails if any 2xx status is
        // accepted.
        QTest::newRow("status other than 200") << 203 << kThreeCities << std::optional<Cities>();
        QTest::newRow("server error") << 500 << kThreeCities << std::optional<Cities>();
    }

    void loadRules()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(std::optional<Cities>, published);

        // Status and body are captured by value because the handler stays in the server after this
        // function returns.
        m_server.setHandler([status, body](const HttpRequest &) { return HttpAnswer::raw(status, body); });
        const int before = m_server.count(QStringLiteral("/locations"));
        LiveCityList list(m_server.baseUrl());
        QSignalSpy changes(&list, &LiveCityList::citiesChanged);
        list.load();
        // Checked before the event loop runs again: load() must report loading by the time it
        // returns.
        QVERIFY(list.isLoading());
        QVERIFY(settle(list));

        QCOMPARE(m_server.count(QStringLiteral("/locations")), before + 1);
        const HttpRequest request = m_server.requestsTo(QStringLiteral("/locations")).last();
        QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY(!request.headers.contains("authorization"));
        QCOMPARE(list.cities(), published);
        // The optional is tested for presence, not for its contents. A published list is announced
        // exactly once, a failed load not at all.
        QCOMPARE(changes.count(), published ? 1 : 0);
    }

    // A failed load leaves room for the next map to try; a loaded list stays.
    void failedLoadIsRetriedLoadedListIsKept()
    {
        m_server.setHandler([](const HttpRequest &) { return HttpAnswer::raw(503, "{}"); });
        const int before = m_server.count(QStringLiteral("/locations"));
        LiveCityList list(m_server.baseUrl());
        list.load();
        QVERIFY(settle(list));
        QVERIFY(!list.isAvailable());

        // Called by hand to bring back the good answer in the middle of the test.
        init();
        list.load();
        QVERIFY(settle(list));
        QVERIFY(list.isAvailable());
        // The list is already loaded, so this call must not start anything. The total therefore
        // stays at two requests: the failed one and the good one.
        list.load();
        QVERIFY(!list.isLoading());
        QCOMPARE(m_server.count(QStringLiteral("/locations")), before + 2);
    }

    void oneLoadAtATime()
    {
        // A held answer keeps the first load in flight while load() is called again, once straight
        // away and once after the request has reached the server.
        m_server.setHandler([](const HttpRequest &) { return HttpAnswer::hold(); });
        const int before = m_server.count(QStringLiteral("/locations"));
        LiveCityList list(m_server.baseUrl());
        QSignalSpy loading(&list, &LiveCityList::loadingChanged);
        list.load();
        list.load();
        QVERIFY(QTest::qWaitFor([this] { return m_server.heldCount() == 1; }, 5000));
        list.load();
        // Gives a wrongly sent second request time to arrive before the count is taken.
        QTest::qWait(50);
        QCOMPARE(m_server.count(QStringLiteral("/locations")), before + 1);

        m_server.answerHeld(HttpAnswer::raw(200, kThreeCities));
        QVERIFY(settle(list));
        QVERIFY(list.isAvailable());
        // One change when loading starts and one when it ends; the two ignored calls add none.
        QCOMPARE(loading.count(), 2);
    }

    void slowAnswerIsAbandoned()
    {
        m_server.setHandler([](const HttpRequest &) { return HttpAnswer::hold(); });
        // The short limit of 300 ms makes the load give up by itself, well within the three
        // seconds allowed below.
        LiveCityList list(m_server.baseUrl(), nullptr, 300ms);
        list.load();
        QVERIFY(QTest::qWaitFor([this] { return m_server.heldCount() == 1; }, 5000));
        QVERIFY(QTest::qWaitFor([&list] { return !list.isLoading(); }, 3000));
        QVERIFY(!list.isAvailable());
        // The connection was dropped, not left hanging.
        QVERIFY(QTest::qWaitFor([this] { return m_server.heldCount() == 0; }, 3000));
        m_server.answerHeld(HttpAnswer::raw(200, kThreeCities));
    }

    void referenceBackendServesLocations()
    {
        // Declared before the list, so it is destroyed after it and the backend outlives its
        // client. baseUrl() is read only once start() has succeeded.
        BackendProcess backend;
        QVERIFY2(backend.start({QStringLiteral("--port"), QStringLiteral("0")}), qPrintable(backend.standardError()));
        LiveCityList list(backend.baseUrl());
        list.load();
        QVERIFY(settle(list));
        QVERIFY(list.isAvailable());
        QVERIFY(list.cities()->size() >= LiveCityList::minCities);
        QCOMPARE(list.cities()->first(), (WorldCity{40.71, -74.01}));
    }

private:
    LoopbackHttpServer m_server;
};

// A QCoreApplication is enough here: the tests need an event loop but no window system. The moc
// file is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLiveCityList)
#include "tst_livecitylist.moc"
