// Times the VPN screen with a catalogue of 10,000 servers (or as many as the
// first argument says): opening the screen (creation until its first frame),
// one search keystroke (the list filtered again and laid out again) and
// scrolling the list a page at a time and to its end, in both layouts. Prints
// one "name: value" line per figure (medians, and the slowest keystroke; each
// keystroke is timed over several rounds of the same keys).
// Not a test: run it by hand, bin/bench-vpn-screen [servers]. It starts the
// reference backend on loopback with a generated seed and runs headless.

#include "backendprocess.h"
#include "generatedseed.h"
#include "generatedplugins.h"
#include "main/appmain.h"
#include "main/appview.h"
#include "memorystores.h"
#include "providers/appcontext.h"
#include "providers/vpnserversprovider.h"
#include "core/router/router.h"
#include "services/apiservice.h"
#include "taskresult.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace Corvane;

namespace {

constexpr int defaultServerCount = 10000;
int serverCount = defaultServerCount;
constexpr int openRuns = 7;
constexpr int scrolledPages = 30;
constexpr int defaultKeystrokeRounds = 3;
// Each typed one key at a time, then erased one key at a time: one that
// keeps the list long, one that narrows it to a single server and back.
const QStringList typedQueries{QStringLiteral("city 12"), QStringLiteral("server 9999")};

// CPU time of the calling thread: what a keystroke costs the UI thread,
// without the time a loaded machine gives to other processes meanwhile.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

QQuickItem *shownItem(QQuickItem *item, const QString &name)
{
    if (!item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = shownItem(child, name))
            return found;
    }
    return nullptr;
}

bool nextFrame(QQuickWindow *window)
{
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->update();
    return swapped.wait(5000);
}

struct Figures
{
    std::vector<double> open;
    std::vector<double> keystroke;
    std::vector<double> keystrokeToFrame;
    std::vector<double> keystrokeCpu; // CPU time of the UI thread for the same span
    QStringList queries;              // the field's text after each keystroke
    std::vector<double> filterMs;     // of the first round: the key's own handling, before the layout
    std::vector<double> scrollPage;   // a page down, until its frame
    double scrollToEnd = -1;          // from the top to the last row, until its frame
};

// Moves the list to `contentY` and waits for the frame that shows it.
double scrollTo(QQuickView *view, QQuickItem *list, qreal contentY)
{
    QElapsedTimer clock;
    clock.start();
    list->setProperty("contentY", contentY);
    list->ensurePolished();
    nextFrame(view);
    return clock.nsecsElapsed() / 1e6;
}

void measureScroll(QQuickView *view, QQuickItem *list, Figures &figures)
{
    const qreal page = list->height();
    list->setProperty("contentY", 0);
    nextFrame(view);
    for (int step = 1; step <= scrolledPages; ++step)
        figures.scrollPage.push_back(scrollTo(view, list, step * page));
    list->setProperty("contentY", 0);
    nextFrame(view);
    // The rows' heights differ (headings), so the end is found by asking for
    // the last row rather than by a content height.
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    list->ensurePolished();
    nextFrame(view);
    figures.scrollToEnd = clock.nsecsElapsed() / 1e6;
}

// Opens a fresh VPN screen over the app `runs` times, then types and erases
// the query in the last one.
bool measure(QQuickView *view, Figures &figures)
{
    QQmlComponent component(view->engine(), QUrl(QStringLiteral("qrc:/qt/qml/Corvane/qml/screens/VpnScreen.qml")));
    if (component.isError()) {
        out() << component.errorString() << Qt::endl;
        return false;
    }
    QQuickItem *root = view->rootObject();
    std::unique_ptr<QQuickItem> screen;
    for (int run = 0; run < openRuns; ++run) {
        screen.reset();
        nextFrame(view);
        QElapsedTimer clock;
        clock.start();
        QObject *object = component.beginCreate(view->engine()->rootContext());
        auto *item = qobject_cast<QQuickItem *>(object);
        item->setParentItem(root);
        item->setSize(root->size());
        item->setZ(1000);
        item->setProperty("path", QStringLiteral("/vpn-bench"));
        component.completeCreate();
        screen.reset(item);
        if (!nextFrame(view))
            return false;
        figures.open.push_back(clock.nsecsElapsed() / 1e6);
        QQuickItem *list = shownItem(screen.get(), QStringLiteral("vpn_server_list"));
        if (!list || list->property("count").toInt() < serverCount)
            return false;
    }

    QQuickItem *list = shownItem(screen.get(), QStringLiteral("vpn_server_list"));
    QQuickItem *field = shownItem(screen.get(), QStringLiteral("vpn_search_field"));
    if (!list || !field)
        return false;
    field->forceActiveFocus();
    nextFrame(view);
    // The same keys several times over; each keystroke's figure is its
    // median over the rounds, so one stall of a loaded machine is not taken
    // for the slowest keystroke.
    // BENCH_KEYSTROKE_ROUNDS=N types them more often (for a profiler).
    const int keystrokeRounds = std::max(1, qEnvironmentVariableIntValue("BENCH_KEYSTROKE_ROUNDS")) > 1
        ? qEnvironmentVariableIntValue("BENCH_KEYSTROKE_ROUNDS")
        : defaultKeystrokeRounds;
    std::vector<std::vector<double>> rounds(keystrokeRounds);
    std::vector<std::vector<double>> roundsToFrame(keystrokeRounds);
    std::vector<std::vector<double>> cpuRounds(keystrokeRounds);
    for (int round = 0; round < keystrokeRounds; ++round) {
        auto keystroke = [&](Qt::Key key, QChar text) {
            const double cpuStart = threadCpuMs();
            QElapsedTimer clock;
            clock.start();
            QTest::sendKeyEvent(QTest::Click, view, key, text, Qt::NoModifier);
            const double filterMs = clock.nsecsElapsed() / 1e6;
            // Filtering ran with the key; this lays the rows out as the next frame would.
            list->ensurePolished();
            cpuRounds[round].push_back(threadCpuMs() - cpuStart);
            if (round == 0)
                figures.filterMs.push_back(filterMs);
            rounds[round].push_back(clock.nsecsElapsed() / 1e6);
            nextFrame(view);
            roundsToFrame[round].push_back(clock.nsecsElapsed() / 1e6);
            if (round == 0)
                figures.queries.append(field->property("text").toString());
        };
        for (const QString &query : typedQueries) {
            for (const QChar ch : query)
                keystroke(ch == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key(ch.toUpper().unicode()), ch);
            for (qsizetype i = 0; i < query.size(); ++i)
                keystroke(Qt::Key_Backspace, QChar(u'\b'));
        }
    }
    for (size_t key = 0; key < rounds[0].size(); ++key) {
        std::vector<double> times, timesToFrame, cpuTimes;
        for (int round = 0; round < keystrokeRounds; ++round) {
            times.push_back(rounds[round][key]);
            timesToFrame.push_back(roundsToFrame[round][key]);
            cpuTimes.push_back(cpuRounds[round][key]);
        }
        figures.keystroke.push_back(median(times));
        figures.keystrokeCpu.push_back(median(cpuTimes));
        figures.keystrokeToFrame.push_back(median(timesToFrame));
    }
    const bool allBack = list->property("count").toInt() > serverCount;
    measureScroll(view, list, figures);
    screen.reset();
    return allBack;
}

void report(const QString &layout, const Figures &figures)
{
    out() << "vpn-screen-open-ms[" << layout << "] (" << serverCount
          << " servers): " << QString::number(median(figures.open), 'f', 1) << " (goal < 500)" << Qt::endl;
    const auto slowestAt = std::max_element(figures.keystroke.begin(), figures.keystroke.end());
    const double slowest = *slowestAt;
    out() << "search-keystroke-ms[" << layout << "] (" << serverCount << " servers, " << figures.keystroke.size()
          << " keystrokes): median " << QString::number(median(figures.keystroke), 'f', 2) << ", slowest "
          << QString::number(slowest, 'f', 2) << " (goal slowest <= 16: " << (slowest <= 16 ? "met" : "missed") << ")"
          << Qt::endl;
    const size_t slowestIndex = size_t(slowestAt - figures.keystroke.begin());
    out() << "slowest keystroke left \"" << figures.queries.value(int(slowestIndex)) << "\" in the field ("
          << QString::number(figures.filterMs[slowestIndex], 'f', 2) << " ms of it before the layout, first round)"
          << Qt::endl;
    out() << "search-keystroke-cpu-ms[" << layout << "] (the UI thread's CPU time, same keystrokes): median "
          << QString::number(median(figures.keystrokeCpu), 'f', 2) << ", slowest "
          << QString::number(*std::max_element(figures.keystrokeCpu.begin(), figures.keystrokeCpu.end()), 'f', 2)
          << Qt::endl;
    out() << "search-keystroke-to-frame-ms[" << layout
          << "]: " << QString::number(median(figures.keystrokeToFrame), 'f', 2) << Qt::endl;
    out() << "scroll-page-to-frame-ms[" << layout << "] (" << serverCount << " servers, " << figures.scrollPage.size()
          << " pages): median " << QString::number(median(figures.scrollPage), 'f', 2) << ", slowest "
          << QString::number(*std::max_element(figures.scrollPage.begin(), figures.scrollPage.end()), 'f', 2)
          << Qt::endl;
    out() << "scroll-to-end-to-frame-ms[" << layout << "] (" << serverCount
          << " servers): " << QString::number(figures.scrollToEnd, 'f', 2) << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc > 1)
        serverCount = std::max(1, QString::fromLocal8Bit(argv[1]).toInt());

    QTemporaryDir dir;
    BackendProcess backend;
    const QString seed = writeGeneratedSeed(dir.path(), serverCount);
    if (seed.isEmpty()
        || !backend.start({QStringLiteral("--seed"), seed, QStringLiteral("--port"), QStringLiteral("0")})) {
        out() << "could not start the backend" << Qt::endl;
        return 1;
    }
    const QStringList account = backend.waitForLine(QStringLiteral("demo account: ")).split(QLatin1Char(' '));
    if (account.size() != 2)
        return 1;

    auto preferences = std::make_shared<MemoryPreferencesStore>();
    auto secureStore = std::make_shared<MemorySecureStore>();
    {
        ApiService api(backend.baseUrl(), preferences.get(), secureStore.get());
        QCoro::waitFor(api.init());
        if (QCoro::waitFor(capturedVoid(api.login(account[0], account[1])))) {
            out() << "could not sign in" << Qt::endl;
            return 1;
        }
    }

    AppView view;
    registerGeneratedPlugins(view.plugins(), view.window(), dir.path(), QStringLiteral("corvane-bench"));
    view.plugins().registerPlugin<PreferencesStore>(preferences);
    view.plugins().registerPlugin<SecureStore>(secureStore);
    AppConfig config;
    config.apiBaseUrl = backend.baseUrl();
    config.ipEchoUrl = backend.baseUrl();
    config.dataDir = dir.path();
    QSignalSpy started(&view, &AppView::uiStarted);
    view.run(config);
    if (started.isEmpty() && !started.wait(10000))
        return 1;
    AppContext *context = view.app()->context();
    VpnServersProvider *servers = context->vpnServers();
    // The whole catalogue, with its latencies measured (one more list update).
    QCoro::waitFor(servers->vpnServers());
    if (!waitUntil([&] { return context->router()->location() == QLatin1String("/vpn"); }, 15000)
        || !waitUntil([&] { return !servers->serverPings().isEmpty(); }, 120000)) {
        out() << "the catalogue did not arrive" << Qt::endl;
        return 1;
    }
    // The app's own VPN screen steps aside; the measured ones lie on top.
    context->router()->goBranch(1);
    QQuickView *window = view.window();
    window->setMinimumSize(QSize(1, 1));

    for (const auto &[layout, width] :
         {std::pair{QStringLiteral("two-pane"), 1100}, std::pair{QStringLiteral("single-column"), 700}}) {
        window->resize(width, 750);
        waitUntil([window, width = width] { return window->width() == width; }, 2000);
        Figures figures;
        if (!measure(window, figures)) {
            out() << "the screen did not show the catalogue (" << layout << ")" << Qt::endl;
            return 1;
        }
        report(layout, figures);
    }
    return 0;
}
