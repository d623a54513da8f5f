// Start-up time of corvane next to the smallest Qt Quick program
// (bench-startup-baseline). Both print "first-frame-ms: N", the time from the
// process start to their first frame; this runner starts each several times,
// alternating, and prints both medians and their ratio (goal: at most 1.3).
// The app runs against the reference backend on loopback, with one data dir
// for all its runs (a second launch, not the first ever).
// Not a test: run it by hand, bin/bench-startup [runs].

#include "backendprocess.h"
#include "offscreenscreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr int defaultRuns = 9;
constexpr int runTimeoutMs = 60000;
constexpr double goalRatio = 1.3;

QProcessEnvironment benchmarkEnvironment(const QString &runtimeDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty()
        && environment.value(QStringLiteral("DISPLAY")).isEmpty()
        && environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), OffscreenScreen::desktop());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    // Without a session bus the app keeps its secrets in its data dir, not in
    // the keyring of whoever runs the benchmark.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return environment;
}

struct FirstFrame
{
    qint64 ms = 0;    // wall time from the process start
    double cpuMs = 0; // CPU time of the UI thread until then
};

// One start of a program; its first frame, or nothing when it failed.
std::optional<FirstFrame> firstFrame(const QString &program, const QStringList &arguments,
                                     const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(runTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    static const QRegularExpression line(QStringLiteral("^first-frame-ms: (\\d+)$"),
                                         QRegularExpression::MultilineOption);
    static const QRegularExpression cpuLine(QStringLiteral("^first-frame-cpu-ms: ([0-9.]+)$"),
                                            QRegularExpression::MultilineOption);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QRegularExpressionMatch match = line.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return FirstFrame{match.captured(1).toLongLong(), cpuLine.match(output).captured(1).toDouble()};
}

template<typename T>
double median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? double(values[middle]) : (values[middle - 1] + values[middle]) / 2.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : defaultRuns;

    QTemporaryDir workDir;
    const QString dataDir = workDir.filePath(QStringLiteral("data"));
    const QString runtimeDir = workDir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtimeDir);
    QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    BackendProcess backend;
    if (!workDir.isValid() || !backend.startDemo()) {
        out << "bench-startup: could not start the reference backend" << Qt::endl;
        return 1;
    }

    const QDir bin(QCoreApplication::applicationDirPath());
    const QString corvane = bin.filePath(QStringLiteral("corvane"));
    const QString baseline = bin.filePath(QStringLiteral("bench-startup-baseline"));
    const QStringList appArguments{QStringLiteral("--benchmark-startup"), QStringLiteral("--data-dir"), dataDir,
                                   QStringLiteral("--api-base-url"), backend.baseUrl().toString(),
                                   // Nothing listens there; the lookup fails at once.
                                   QStringLiteral("--ip-echo-url"), QStringLiteral("http://127.0.0.1:9/")};
    const QProcessEnvironment environment = benchmarkEnvironment(runtimeDir);

    // One unmeasured start of each fills the data dir and the system's caches.
    if (!firstFrame(corvane, appArguments, environment) || !firstFrame(baseline, {}, environment)) {
        out << "bench-startup: a program did not print its first-frame time" << Qt::endl;
        return 1;
    }

    std::vector<qint64> appTimes;
    std::vector<qint64> baselineTimes;
    std::vector<double> appCpu;
    std::vector<double> baselineCpu;
    for (int run = 1; run <= runs; ++run) {
        const auto app = firstFrame(corvane, appArguments, environment);
        const auto bare = firstFrame(baseline, {}, environment);
        if (!app || !bare) {
            out << "bench-startup: run " << run << " failed" << Qt::endl;
            return 1;
        }
        appTimes.push_back(app->ms);
        baselineTimes.push_back(bare->ms);
        appCpu.push_back(app->cpuMs);
        baselineCpu.push_back(bare->cpuMs);
        out << "run " << run << ": corvane " << app->ms << " ms (UI thread CPU " << app->cpuMs << " ms), baseline "
            << bare->ms << " ms (" << bare->cpuMs << " ms)" << Qt::endl;
    }

    const double appMedian = median(appTimes);
    const double baselineMedian = median(baselineTimes);
    const double ratio = baselineMedian > 0 ? appMedian / baselineMedian : 0;
    out << "first-frame-ms (median of " << runs << "): " << appMedian << " / bare window " << baselineMedian << " = "
        << QString::number(ratio, 'f', 2) << "x (goal <= " << goalRatio
        << "x: " << (ratio <= goalRatio ? "met" : "missed") << ")" << Qt::endl;
    // On a loaded machine the wall time includes other processes' turns.
    const double cpuRatio = median(appCpu) / median(baselineCpu);
    out << "first-frame-cpu-ms (UI thread, median of " << runs << "): " << median(appCpu) << " / bare window "
        << median(baselineCpu) << " = " << QString::number(cpuRatio, 'f', 2) << "x" << Qt::endl;
    return 0;
}
