// The app on a real X server (the DISPLAY given, tools/bench.sh starts Xvfb),
// once with Qt Quick's default renderer (OpenGL; Mesa's llvmpipe without a
// graphics card) and once with the software one, next to the bare Qt Quick
// window (bench-startup-baseline) run the same way in the same run:
//  - the sign-in screen idle, signed out (the animated world map): share of
//    one core, frames/s, wake-ups/s (context switches of all its threads);
//  - the VPN screen connected and idle, window shown, then hidden;
//  - memory as PSS on the connected VPN screen;
//  - with the default renderer, PSS on the VPN screen with the demo's 36
//    servers and with 100,000 generated ones, shown and after a search.
// Runs alternate app and bare window; medians are printed.
// Not a test: run it by hand, DISPLAY=:N bin/bench-display [runs] [idle s]
// [opengl|software]; a renderer named measures that one alone, without the
// catalogue's memory.

#include "appsession.h"
#include "generatedseed.h"
#include "processcpu.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace {

// Drives the app and a bare window through idle stretches, collects their figures run by run and
// prints medians beside goals. For each renderer, main lets measureApp and measureBareWindow
// append to two Figures maps, which printRenderer reads back. The maps are keyed by strings such
// as "login-cpu" or "pss", so a key changed on one side must be changed on the other.
// measureCatalogue works apart from them, with a new backend and app per call. A reading that
// could not be taken is -1 and prints as "?", while a failed step ends the program with code 1.
constexpr int defaultRuns = 3;
constexpr int defaultIdleSeconds = 15;
// Waited before readings so that the work of showing, connecting, searching or hiding does not
// count as idle load.
constexpr int settleMs = 3000;
constexpr int connectTimeoutMs = 30000;
constexpr double pssGoalRatio = 1.5;
constexpr double connectedCpuGoalPercent = 0.3;
constexpr double connectedWakeupsGoal = 10;
constexpr int largeCatalogue = 100000;
constexpr int catalogueSettleMs = 10000;
constexpr double largeCatalogueGoalMb = 40;
const QString searchQuery = QStringLiteral("city 12");

QTextStream &out()
{
    // One stream for all callers, so their text shares a buffer and keeps its order. Lines end
    // with Qt::endl, which flushes, so progress shows during long runs.
    static QTextStream stream(stdout);
    return stream;
}

struct Renderer
{
    // Compared with the program's third argument and printed as the tag of the result lines.
    QString name;
    QString backend; // QT_QUICK_BACKEND; empty: Qt's default
    double loginCpuGoalPercent;
    // Memory is held to the bare window's where users are: the default renderer.
    bool pssGoal;
};

// One idle stretch of a process.
struct Idle
{
    // Share of one core, so several busy threads can take it above 100.
    double cpuPercent = 0;
    double wakeupsPerSecond = 0;
    double framesPerSecond = -1; // unknown
};

using Figures = std::map<QString, std::vector<double>>;

// Takes a copy because it sorts. With an even count it averages the middle two: 4, 1, 3, 2 gives
// (2 + 3) / 2 = 2.5. An empty list gives -1, the mark for unknown.
double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Lets the process idle for the time given; frames are asked of the app's
// inspector when there is one.
Idle measureIdle(qint64 pid, int seconds, AppSession *session)
{
    // The readings nest around the pause: frames outermost, then CPU time, then context switches,
    // and the reverse order afterwards. Asking the inspector makes the app work, so those
    // questions stay outside the CPU readings.
    const std::optional<qint64> framesBefore = session ? session->framesShown() : std::nullopt;
    const ProcessCpu::Reading cpuBefore = ProcessCpu::read(pid);
    const ProcessCpu::Switches switchesBefore = ProcessCpu::contextSwitches(pid);
    AppSession::pause(seconds * 1000);
    const ProcessCpu::Switches switchesAfter = ProcessCpu::contextSwitches(pid);
    const ProcessCpu::Reading cpuAfter = ProcessCpu::read(pid);
    const std::optional<qint64> framesAfter = session ? session->framesShown() : std::nullopt;

    Idle idle;
    // CPU seconds over wall seconds: 0.03 s spent in a 15 s stretch gives 0.2 %. The divisor is
    // never zero, since main raises the argument to at least 1.
    idle.cpuPercent = 100.0 * ProcessCpu::total(ProcessCpu::spentByName(cpuBefore, cpuAfter)) / seconds;
    idle.wakeupsPerSecond = double(ProcessCpu::wakeupsBetween(switchesBefore, switchesAfter)) / seconds;
    // The inspector's own questions are two of these wake-ups; they are left in.
    if (framesBefore && framesAfter)
        idle.framesPerSecond = double(*framesAfter - *framesBefore) / seconds;
    return idle;
}

void record(Figures &figures, const QString &prefix, const Idle &idle)
{
    figures[prefix + QStringLiteral("cpu")].push_back(idle.cpuPercent);
    figures[prefix + QStringLiteral("wakeups")].push_back(idle.wakeupsPerSecond);
    // Unknown frame rates are left out rather than stored as -1, which would distort the median.
    // The list can therefore be empty, and readers have to allow for that.
    if (idle.framesPerSecond >= 0)
        figures[prefix + QStringLiteral("fps")].push_back(idle.framesPerSecond);
}

// Takes one app session through three states in a fixed order: signed out, connected with the
// window shown, connected with it hidden. Each state is confirmed before the pause and the
// reading. On failure it returns false at once and leaves the figures already recorded in the map,
// so the caller must not go on to print medians.
bool measureApp(const Renderer &renderer, int idleSeconds, Figures &figures)
{
    AppSession session(QStringLiteral("bench-display"));
    // Selects Qt's X11 plugin, so that a real window is drawn on the display given.
    session.setAppEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    session.setAppEnvironment(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
    session.setAppEnvironment(QStringLiteral("QT_QUICK_BACKEND"), renderer.backend);
    if (!session.start() || !session.waitForPage(QStringLiteral("/login"))) {
        out() << "bench-display: the app did not show the sign-in screen" << Qt::endl;
        return false;
    }
    const qint64 pid = session.appProcessId();
    AppSession::pause(settleMs);
    // Has to come before signIn, which leaves the page with the animated map.
    record(figures, QStringLiteral("login-"), measureIdle(pid, idleSeconds, &session));

    if (!session.signIn(session.backend().demoUser(), session.backend().demoPassword())
        || !session.waitForPage(QStringLiteral("/vpn"))) {
        out() << "bench-display: could not sign in" << Qt::endl;
        return false;
    }
    if (!session.tapCard()
        || !session.waitForText(session.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs)) {
        out() << "bench-display: the connect did not finish" << Qt::endl;
        return false;
    }
    AppSession::pause(settleMs);
    // Read while the window is still shown, to compare with the bare window's memory, which is
    // also read with its window up.
    figures[QStringLiteral("pss")].push_back(ProcessCpu::pssMb(pid));
    record(figures, QStringLiteral("shown-"), measureIdle(pid, idleSeconds, &session));

    if (!session.hideWindow()) {
        out() << "bench-display: could not hide the window" << Qt::endl;
        return false;
    }
    AppSession::pause(settleMs);
    record(figures, QStringLiteral("hidden-"), measureIdle(pid, idleSeconds, &session));
    return true;
}

// Gives the reference values for the same platform plugin and renderer. DISPLAY reaches the
// process through the copied system environment.
bool measureBareWindow(const Renderer &renderer, int idleSeconds, Figures &figures)
{
    QProcess bare;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), renderer.backend);
    bare.setProcessEnvironment(environment);
    // Errors go straight to the terminal, while standard output stays readable for the wait below.
    bare.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The window must outlast the reading. With 15 s of idling it is held for 2 * 3000 + 15000 +
    // 10000 = 31000 ms, while the settling and the idle stretch take about 18000 ms.
    bare.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-startup-baseline")),
               {QStringLiteral("--hold-ms"), QString::number(2 * settleMs + idleSeconds * 1000 + 10000)});
    // The first output of the process is taken as the sign that its window is up.
    if (!bare.waitForStarted(10000) || !bare.waitForReadyRead(15000)) {
        out() << "bench-display: the bare window did not show" << Qt::endl;
        return false;
    }
    AppSession::pause(settleMs);
    figures[QStringLiteral("pss")].push_back(ProcessCpu::pssMb(bare.processId()));
    // The empty prefix gives the plain keys "cpu" and "wakeups" that printRenderer looks up.
    // Without a session there is no frame count, so no "fps" key appears.
    record(figures, QString(), measureIdle(bare.processId(), idleSeconds, nullptr));
    // The hold time has not run out yet, so the process is ended here. Waiting for it keeps the
    // window from overlapping with the next app run.
    bare.kill();
    bare.waitForFinished();
    return true;
}

struct CatalogueFigures
{
    double shownMb = -1;
    double searchedMb = -1;
    double anonymousMb = -1; // after the search
};

// The VPN screen signed in with this many servers (0: the demo seed's own).
std::optional<CatalogueFigures> measureCatalogue(int servers)
{
    // Declared before the session, so it is destroyed after it: the generated seed stays on disk
    // while the backend given its path may still be running.
    QTemporaryDir dir;
    QStringList backendArguments;
    if (servers > 0) {
        const QString seed = writeGeneratedSeed(dir.path(), servers);
        if (seed.isEmpty())
            return std::nullopt;
        backendArguments = {QStringLiteral("--seed"), seed};
    }
    AppSession session(QStringLiteral("bench-display-catalogue"));
    session.setAppEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    session.setAppEnvironment(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
    if (!session.start(backendArguments)
        || !session.signIn(session.backend().demoUser(), session.backend().demoPassword())
        || !session.waitForPage(QStringLiteral("/vpn"))) {
        out() << "bench-display: could not sign in with " << servers << " servers" << Qt::endl;
        return std::nullopt;
    }
    // For the demo seed a single listed server is enough to go on; a generated seed must be listed
    // in full.
    const int expected = servers > 0 ? servers : 1;
    // Asks the running app afresh on each call, so the loop below sees the list grow.
    const auto listed = [&] {
        return session.property(QStringLiteral("vpn_server_list"), QStringLiteral("count")).toInt();
    };
    const QDeadlineTimer deadline(120000);
    // Polls five times a second for up to two minutes, which leaves time for 100,000 entries to
    // load.
    while (listed() < expected && !deadline.hasExpired())
        AppSession::pause(200);
    if (listed() < expected) {
        out() << "bench-display: the list did not show " << expected << " servers" << Qt::endl;
        return std::nullopt;
    }
    // The latencies of a large catalogue take a while to be measured.
    AppSession::pause(catalogueSettleMs);
    CatalogueFigures figures;
    const qint64 pid = session.appProcessId();
    figures.shownMb = ProcessCpu::pssMb(pid);
    // The search comes after the first PSS reading, because the memory it leaves behind is what
    // the second one is meant to show.
    if (!session.type(QStringLiteral("vpn_search_field"), searchQuery))
        return std::nullopt;
    AppSession::pause(settleMs);
    figures.searchedMb = ProcessCpu::pssMb(pid);
    figures.anonymousMb = ProcessCpu::anonymousMb(pid);
    return figures;
}

// Prints "?" for a negative value, so the -1 of an empty median is not mistaken for a measurement.
QString figure(double value, int decimals = 2)
{
    return value < 0 ? QStringLiteral("?") : QString::number(value, 'f', decimals);
}

QString verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("missed");
}

// The maps are not const because operator[] adds an empty list for a missing key, which median
// then turns into -1.
void printRenderer(const Renderer &renderer, Figures &app, Figures &bare)
{
    const QString tag = QStringLiteral("[%1] ").arg(renderer.name);
    const double bareCpu = median(bare[QStringLiteral("cpu")]);
    const double bareWakeups = median(bare[QStringLiteral("wakeups")]);
    // A negative wake-ups goal means there is none, and the verdict is left out; the sign-in
    // screen uses this because its map is animated.
    const auto idleLine = [&](const QString &prefix, const QString &what, double cpuGoal, double wakeupsGoal) {
        const double cpu = median(app[prefix + QStringLiteral("cpu")]);
        const double wakeups = median(app[prefix + QStringLiteral("wakeups")]);
        out() << tag << what << " cpu-percent: " << figure(cpu, 3) << " / bare window " << figure(bareCpu, 3)
              << " (goal <= " << cpuGoal << ": " << verdict(cpu <= cpuGoal) << ")" << Qt::endl;
        out() << tag << what << " wakeups-per-second: " << figure(wakeups, 1) << " / bare window "
              << figure(bareWakeups, 1);
        if (wakeupsGoal >= 0)
            out() << " (goal <= " << wakeupsGoal << ": " << verdict(wakeups <= wakeupsGoal) << ")";
        out() << Qt::endl;
    };
    // The bare window's 0 is fixed text, not a reading. The test for fps >= 0 keeps an unknown
    // rate of -1 from passing as below the goal.
    const auto framesLine = [&](const QString &prefix, const QString &what, double goal) {
        const double fps = median(app[prefix + QStringLiteral("fps")]);
        out() << tag << what << " frames-per-second: " << figure(fps, 1) << " / bare window 0";
        if (goal >= 0)
            out() << " (goal " << goal << ": " << verdict(fps >= 0 && fps <= goal) << ")";
        out() << Qt::endl;
    };

    idleLine(QStringLiteral("login-"), QStringLiteral("sign-in screen idle"), renderer.loginCpuGoalPercent, -1);
    framesLine(QStringLiteral("login-"), QStringLiteral("sign-in screen idle"), -1);
    idleLine(QStringLiteral("shown-"), QStringLiteral("connected, shown"), connectedCpuGoalPercent,
             connectedWakeupsGoal);
    framesLine(QStringLiteral("shown-"), QStringLiteral("connected, shown"), -1);
    idleLine(QStringLiteral("hidden-"), QStringLiteral("connected, hidden"), connectedCpuGoalPercent,
             connectedWakeupsGoal);
    // With a goal of 0, a median of exactly 0 is needed: a hidden window may not draw any frames.
    framesLine(QStringLiteral("hidden-"), QStringLiteral("connected, hidden"), 0);

    const double pss = median(app[QStringLiteral("pss")]);
    const double barePss = median(bare[QStringLiteral("pss")]);
    // For example, 150 MB against 100 MB gives 1.50x, which just meets the goal.
    const double ratio = pss / barePss;
    out() << tag << "pss-mb (connected, VPN screen): " << figure(pss, 1) << " / bare window " << figure(barePss, 1)
          << " = " << figure(ratio) << "x";
    if (renderer.pssGoal)
        out() << " (goal <= " << pssGoalRatio << "x: " << verdict(ratio <= pssGoalRatio) << ")";
    out() << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        out() << "bench-display: needs an X server in DISPLAY (tools/bench.sh starts one)" << Qt::endl;
        return 1;
    }
    // A missing argument takes the fallback. Text that is not a number converts to 0 and is raised
    // to 1, as are zero and negative values, so there is at least one run and one second.
    const auto argument = [&](int index, int fallback) {
        return argc > index ? std::max(1, QString::fromLocal8Bit(argv[index]).toInt()) : fallback;
    };
    const int runs = argument(1, defaultRuns);
    const int idleSeconds = argument(2, defaultIdleSeconds);

    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    // The last two fields are the CPU goal for the sign-in screen and whether the PSS ratio is
    // judged.
    const std::vector<Renderer> renderers{{QStringLiteral("opengl"), QString(), 3.0, true},
                                          {QStringLiteral("software"), QStringLiteral("software"), 1.0, false}};
    // BENCH_DISPLAY_CATALOGUE_ONLY=1: the memory of the large catalogue alone.
    const bool catalogueOnly = qEnvironmentVariableIntValue("BENCH_DISPLAY_CATALOGUE_ONLY") == 1;
    // An empty list skips the renderer part altogether and goes straight to the catalogue.
    for (const Renderer &renderer : catalogueOnly ? std::vector<Renderer>() : renderers) {
        if (!only.isEmpty() && renderer.name != only)
            continue;
        Figures appFigures, bareFigures;
        for (int run = 1; run <= runs; ++run) {
            // The app and the bare window are measured back to back in each run, so a slow change
            // in the machine's load touches both sides of the comparison.
            if (!measureApp(renderer, idleSeconds, appFigures)
                || !measureBareWindow(renderer, idleSeconds, bareFigures)) {
                out() << "bench-display: " << renderer.name << " run " << run << " failed" << Qt::endl;
                return 1;
            }
            // back() is this run's value. The lists read without a check are filled whenever both
            // measurements succeed; the frame rate may be unknown, so its list is tested first.
            out() << "[" << renderer.name << "] run " << run << ": sign-in screen "
                  << figure(appFigures[QStringLiteral("login-cpu")].back(), 2) << " % at "
                  << figure(appFigures[QStringLiteral("login-fps")].empty()
                                ? -1
                                : appFigures[QStringLiteral("login-fps")].back(),
                            1)
                  << " frames/s; connected " << figure(appFigures[QStringLiteral("shown-cpu")].back(), 3)
                  << " % shown, " << figure(appFigures[QStringLiteral("hidden-cpu")].back(), 3) << " % hidden; PSS "
                  << figure(appFigures[QStringLiteral("pss")].back(), 1) << " MB, bare window "
                  << figure(bareFigures[QStringLiteral("pss")].back(), 1) << " MB" << Qt::endl;
        }
        printRenderer(renderer, appFigures, bareFigures);
    }
    if (!only.isEmpty())
        return 0;

    std::vector<double> small, smallSearched, large, largeSearched, smallAnonymous, largeAnonymous;
    // The demo and generated catalogues alternate too, and the program stops at the first failed
    // one, so the six lists stay equally long.
    for (int run = 1; run <= runs; ++run) {
        const auto demo = measureCatalogue(0);
        const auto generated = measureCatalogue(largeCatalogue);
        if (!demo || !generated)
            return 1;
        small.push_back(demo->shownMb);
        smallSearched.push_back(demo->searchedMb);
        large.push_back(generated->shownMb);
        largeSearched.push_back(generated->searchedMb);
        smallAnonymous.push_back(demo->anonymousMb);
        largeAnonymous.push_back(generated->anonymousMb);
        out() << "[catalogue] run " << run << ": 36 servers " << figure(demo->shownMb, 1) << " MB, " << largeCatalogue
              << " servers " << figure(generated->shownMb, 1) << " MB, after a search "
              << figure(generated->searchedMb, 1) << " MB" << Qt::endl;
    }
    // Each tuple holds a label, the median for the demo seed and the median for the large
    // catalogue.
    for (const auto &[what, few, many] :
         {std::tuple{QStringLiteral("shown"), median(small), median(large)},
          std::tuple{QStringLiteral("after searching \"") + searchQuery + QStringLiteral("\""), median(smallSearched),
                     median(largeSearched)},
          std::tuple{QStringLiteral("after the search, anonymous memory alone"), median(smallAnonymous),
                     median(largeAnonymous)}}) {
        // The goal is on the growth, not the total: 180 MB growing to 215 MB is +35 MB and meets a
        // goal of 40.
        out() << "[opengl] pss-mb (VPN screen, " << largeCatalogue << " servers, " << what << "): " << figure(many, 1)
              << " / 36 servers " << figure(few, 1) << " = +" << figure(many - few, 1) << " MB (goal <= +"
              << largeCatalogueGoalMb << " MB: " << verdict(many - few <= largeCatalogueGoalMb) << ")" << Qt::endl;
    }
    return 0;
}
