// The yardstick of bench-startup: the smallest Qt Quick program, one Rectangle
// in a window of the app's size, built like corvane (compiled QML module, the
// project's flags) and timed the same way, from the process start to its first
// frame. Prints "first-frame-ms: N" and exits; with --hold-ms N it stays
// open N ms after that (bench-memory reads its resident size).

#include "processclock.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    ProcessClock::markMainEntered();
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype hold = arguments.indexOf(QStringLiteral("--hold-ms"));
    const int holdMs = hold >= 0 ? arguments.value(hold + 1).toInt() : 0;

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &app,
        [holdMs] {
            std::printf("first-frame-ms: %lld\nfirst-frame-cpu-ms: %.1f\n",
                        static_cast<long long>(ProcessClock::msSinceProcessStart()), ProcessClock::threadCpuMs());
            std::fflush(stdout);
            QTimer::singleShot(holdMs, qApp, [] { QCoreApplication::exit(0); });
        },
        Qt::SingleShotConnection);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/CorvaneStartupBaseline/StartupBaseline.qml")));
    view.resize(1100, 750);
    view.show();
    return app.exec();
}
