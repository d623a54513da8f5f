// The app signed in and connected on the VPN screen, next to the smallest Qt
// Quick window (bench-startup-baseline) measured in the same run:
//  - resident memory (VmRSS) after some seconds on the VPN screen, and its
//    peak (VmHWM); the bare window's VmRSS is the reference (goal: at most 2×);
//  - CPU time of the whole process while connected and idle (goal: at most
//    0.2 % of one core), and the frames it rendered meanwhile (only the
//    once-a-second duration and traffic texts change).
// Runs alternate app and bare window; medians are printed.
// Not a test: run it by hand, bin/bench-memory [runs] [settle s] [idle s].

#include "appsession.h"
#include "processcpu.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr int defaultRuns = 3;
constexpr int defaultSettleSeconds = 10;
constexpr int defaultIdleSeconds = 30;
constexpr int connectTimeoutMs = 30000;
constexpr double rssGoalRatio = 2.0;
constexpr double idleCpuGoalPercent = 0.2;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// A "VmRSS:   123456 kB" line of /proc/<pid>/status in MiB.
std::optional<double> statusFigureMb(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith(field + ':'))
            continue;
        const QList<QByteArray> parts = line.mid(field.size() + 1).simplified().split(' ');
        bool ok = false;
        const qint64 kiB = parts.value(0).toLongLong(&ok);
        if (ok)
            return kiB / 1024.0;
    }
    return std::nullopt;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

struct AppFigures
{
    double rssMb = 0;
    double peakMb = 0;
    double idleCpuPercent = 0;
    qsizetype idleFrames = -1; // unknown
    QString idleCpuByThread;
};

std::optional<AppFigures> measureApp(int settleSeconds, int idleSeconds)
{
    AppSession session(QStringLiteral("bench-memory"));
    if (!session.start()) {
        out() << "bench-memory: the app did not start" << Qt::endl;
        return std::nullopt;
    }
    if (!session.signIn(session.backend().demoUser(), session.backend().demoPassword())
        || !session.waitForPage(QStringLiteral("/vpn"))) {
        out() << "bench-memory: could not sign in" << Qt::endl;
        return std::nullopt;
    }
    if (!session.tapCard()
        || !session.waitForText(session.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs)) {
        out() << "bench-memory: the connect did not finish" << Qt::endl;
        return std::nullopt;
    }
    AppSession::pause(settleSeconds * 1000);

    const qint64 pid = session.appProcessId();
    AppFigures figures;
    const auto rss = statusFigureMb(pid, "VmRSS");
    const auto peak = statusFigureMb(pid, "VmHWM");
    if (!rss || !peak) {
        out() << "bench-memory: cannot read /proc/" << pid << "/status" << Qt::endl;
        return std::nullopt;
    }
    figures.rssMb = *rss;
    figures.peakMb = *peak;

    // Frames counted by the app itself: the scene graph's timing log would
    // add its own work to the idle figure.
    const std::optional<qint64> framesBefore = session.framesShown();
    const ProcessCpu::Reading cpuBefore = ProcessCpu::read(pid);
    AppSession::pause(idleSeconds * 1000);
    const ProcessCpu::Reading cpuAfter = ProcessCpu::read(pid);
    const std::optional<qint64> framesAfter = session.framesShown();
    const auto spent = ProcessCpu::spentByName(cpuBefore, cpuAfter);
    figures.idleCpuPercent = 100.0 * ProcessCpu::total(spent) / idleSeconds;
    figures.idleCpuByThread = ProcessCpu::describe(spent);
    if (framesBefore && framesAfter)
        figures.idleFrames = *framesAfter - *framesBefore;
    return figures;
}

// The bare window, held open as long as the app settled.
std::optional<double> measureBaselineRssMb(int settleSeconds)
{
    QProcess baseline;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    baseline.setProcessEnvironment(environment);
    baseline.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-startup-baseline")),
                   {QStringLiteral("--hold-ms"), QString::number(settleSeconds * 1000 + 5000)});
    if (!baseline.waitForStarted(10000))
        return std::nullopt;
    AppSession::pause(settleSeconds * 1000);
    const auto rss = statusFigureMb(baseline.processId(), "VmRSS");
    baseline.kill();
    baseline.waitForFinished();
    return rss;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const auto argument = [&](int index, int fallback) {
        return argc > index ? std::max(1, QString::fromLocal8Bit(argv[index]).toInt()) : fallback;
    };
    const int runs = argument(1, defaultRuns);
    const int settleSeconds = argument(2, defaultSettleSeconds);
    const int idleSeconds = argument(3, defaultIdleSeconds);

    std::vector<double> rss, peak, cpu, frames, baselineRss;
    for (int run = 1; run <= runs; ++run) {
        const auto figures = measureApp(settleSeconds, idleSeconds);
        const auto bare = measureBaselineRssMb(settleSeconds);
        if (!figures || !bare) {
            out() << "bench-memory: run " << run << " failed" << Qt::endl;
            return 1;
        }
        rss.push_back(figures->rssMb);
        peak.push_back(figures->peakMb);
        cpu.push_back(figures->idleCpuPercent);
        if (figures->idleFrames >= 0)
            frames.push_back(double(figures->idleFrames));
        baselineRss.push_back(*bare);
        out() << "run " << run << ": corvane " << QString::number(figures->rssMb, 'f', 1) << " MB, idle CPU "
              << QString::number(figures->idleCpuPercent, 'f', 3) << " %, frames while idle " << figures->idleFrames
              << "; bare window " << QString::number(*bare, 'f', 1) << " MB" << Qt::endl;
        out() << "  idle CPU by thread:" << figures->idleCpuByThread << Qt::endl;
    }

    const double rssRatio = median(rss) / median(baselineRss);
    out() << "vm-rss-mb (connected, " << settleSeconds << " s on the VPN screen, median of " << runs
          << "): " << QString::number(median(rss), 'f', 1) << " / bare window "
          << QString::number(median(baselineRss), 'f', 1) << " = " << QString::number(rssRatio, 'f', 2)
          << "x (goal <= " << rssGoalRatio << "x: " << (rssRatio <= rssGoalRatio ? "met" : "missed") << ")" << Qt::endl;
    out() << "vm-hwm-mb: " << QString::number(median(peak), 'f', 1) << Qt::endl;
    out() << "idle-cpu-percent (connected, " << idleSeconds << " s, median of " << runs
          << "): " << QString::number(median(cpu), 'f', 3) << " (goal <= " << idleCpuGoalPercent << ": "
          << (median(cpu) <= idleCpuGoalPercent ? "met" : "missed") << ")" << Qt::endl;
    if (!frames.empty())
        out() << "idle-frames-per-second: " << QString::number(median(frames) / idleSeconds, 'f', 2)
              << " (the duration and traffic texts change once a second)" << Qt::endl;
    return 0;
}
