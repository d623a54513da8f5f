// Measures the animated world map as the sign-in screen shows it: 1100 x 750,
// Qt Quick's software renderer, the clock running. Prints frames per second,
// frame times (synchronise to swap) and the share of one core the process used.
// Not a test: run it by hand, bin/bench-world-map [seconds].
// Defaults to QT_QUICK_BACKEND=software and, without a display, the offscreen
// platform.

#include "citylayer.h"
#include "landlayer.h"
#include "worldmapcanvas.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace Corvane;

namespace {

constexpr int kWidth = 1100;
constexpr int kHeight = 750;
constexpr int kWarmUpMs = 1500;
constexpr int kDefaultSeconds = 10;
constexpr double kTargetFps = 60;
constexpr double kCpuBudgetPercent = 25;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultSeconds;
    QTextStream out(stdout);

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/qml/widgets/WorldMapBackground.qml")));
    auto *map = qobject_cast<WorldMapCanvas *>(view.rootObject());
    if (!map) {
        out << "could not load the world map: " << view.errors().size() << " errors\n";
        return 1;
    }
    view.resize(kWidth, kHeight);
    view.show();

    QElapsedTimer frameClock;
    bool measuring = false;
    std::vector<double> frameMs;
    QObject::connect(
        &view, &QQuickWindow::beforeSynchronizing, &view, [&] { frameClock.start(); }, Qt::DirectConnection);
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&] {
            if (measuring && frameClock.isValid())
                frameMs.push_back(double(frameClock.nsecsElapsed()) / 1e6);
        },
        Qt::DirectConnection);

    QElapsedTimer wall;
    std::clock_t cpuStart = 0;
    int landPaintsBefore = 0;
    int cityPaintsBefore = 0;
    QTimer::singleShot(kWarmUpMs, &app, [&] {
        measuring = true;
        landPaintsBefore = map->landLayer()->paintCount();
        cityPaintsBefore = map->cityLayer()->tickCount();
        cpuStart = std::clock();
        wall.start();
        QTimer::singleShot(seconds * 1000, &app, [&] {
            measuring = false;
            const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
            const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
            const double fps = double(frameMs.size()) / wallSeconds;
            const double cpuPercent = 100 * cpuSeconds / wallSeconds;
            double total = 0;
            for (double ms : frameMs)
                total += ms;

            out << "platform: " << QGuiApplication::platformName()
                << ", scene graph: " << qEnvironmentVariable("QT_QUICK_BACKEND") << ", window " << kWidth << " x "
                << kHeight << ", city layer " << map->cityLayer()->width() << " x " << map->cityLayer()->height()
                << "\n";
            out << "frames: " << frameMs.size() << " in " << wallSeconds << " s\n";
            out << "fps: " << fps << "\n";
            out << "frame-time-ms mean: " << (frameMs.empty() ? 0 : total / double(frameMs.size()))
                << " median: " << percentile(frameMs, 0.5) << " p95: " << percentile(frameMs, 0.95)
                << " max: " << percentile(frameMs, 1.0) << "\n";
            out << "cpu-percent-of-one-core: " << cpuPercent << "\n";
            out << "land-layer-paints: " << map->landLayer()->paintCount() - landPaintsBefore
                << " city-layer-ticks: " << map->cityLayer()->tickCount() - cityPaintsBefore << "\n";
            out << "verdict: " << (fps >= kTargetFps * 0.95 && cpuPercent < kCpuBudgetPercent ? "within" : "OUTSIDE")
                << " the budget (" << kTargetFps << " fps, < " << kCpuBudgetPercent << " % of one core)\n";
            out.flush();
            QGuiApplication::quit();
        });
    });
    return QGuiApplication::exec();
}
