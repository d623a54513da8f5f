#include "appdelegate.h"
#include "macvpnsafety.h"
#include "mainwindow.h"
#include "main/appview.h"
#include "processclock.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QQuickView>

#include <cstdio>

int main(int argc, char *argv[])
{
    ProcessClock::markMainEntered();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));

    QString error;
    const auto config = AppConfig::fromCommandLine(QApplication::arguments(), QProcessEnvironment::systemEnvironment(),
                                                   &error);
    if (!config) {
        std::fprintf(stderr, "corvane: %s\n", qPrintable(error));
        return 2;
    }

    MainWindow window(*config);
    // Closing the window only hides it (the tray keeps the application
    // alive); quitting stops the tunnels before the process ends.
    AppDelegate delegate(window.view()->window(), MacVpnSafety::shared());
    TerminationSignals terminationSignals;
    if (config->benchmarkStartup) {
        QObject::connect(window.view(), &AppView::firstFrameSwapped, &app, [] {
            std::printf("first-frame-ms: %lld\n", static_cast<long long>(ProcessClock::msSinceProcessStart()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }
    return app.exec();
}
