// The yardstick of bench-startup: the smallest Qt Quick program, one Rectangle
// in a window of the app's size, built like corvane (compiled QML module, the
// project's flags) and timed the same way, from the process start to its first
// frame. Prints "first-frame-ms: N" and exits.

#include "processclock.h"

#include <QGuiApplication>
#include <QQuickView>

#include <cstdio>

int main(int argc, char *argv[])
{
    ProcessClock::markMainEntered();
    QGuiApplication app(argc, argv);

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [] {
        std::printf("first-frame-ms: %lld\n", static_cast<long long>(ProcessClock::msSinceProcessStart()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }, Qt::SingleShotConnection);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/CorvaneStartupBaseline/StartupBaseline.qml")));
    view.resize(1100, 750);
    view.show();
    return app.exec();
}
