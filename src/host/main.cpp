#include "appdelegate.h"
#include "commandlineclient.h"
#include "datadirectory.h"
#include "launcheractivation.h"
#include "macvpnsafety.h"
#include "mainwindow.h"
#include "main/appmain.h"
#include "main/appview.h"
#include "main/remotecontrol.h"
#include "processclock.h"
#include "remotecommand.h"
#include "renderingdefaults.h"
#include "singleinstance.h"
#include "terminationsignals.h"

#include <QGuiApplication>
#include <QFontDatabase>
#include <QProcessEnvironment>
#include <QQuickView>

#include <cstdio>
#include <thread>

using namespace Corvane;

int main(int argc, char *argv[])
{
    ProcessClock::markMainEntered();
    RenderingDefaults::apply();
    // Decided before any GUI application exists: the command line needs no display.
    if (const std::optional<int> status = CommandLineClient::runIfAsked(argc, argv))
        return *status;
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));

    QStringList arguments = QGuiApplication::arguments();
    const auto command = RemoteCommand::take(&arguments);
    if (!command) {
        std::fprintf(stderr, "corvane: %s\n", qPrintable(command.error()));
        return 2;
    }
    const AppConfigReading reading = AppConfig::fromCommandLine(arguments, QProcessEnvironment::systemEnvironment());
    if (!reading.config) {
        std::fprintf(stderr, "corvane: %s\n", qPrintable(reading.error));
        return 2;
    }
    const AppConfig &config = *reading.config;

    // One running application per user and data directory: a later launch
    // hands its request to it and ends. (A start-up benchmark runs alone.)
    SingleInstance instance(config.effectiveDataDir());
    if (!config.benchmarkStartup) {
        const auto handOver = [&]() -> std::optional<int> {
            if (const auto reply = instance.ask(command->request(), command->answerTimeoutMs()))
                return command->report(*reply, stdout, stderr);
            return std::nullopt;
        };
        if (const auto status = handOver())
            return *status;
        if (const Result<> becoming = instance.becomeInstance(); !becoming) {
            if (const auto status = handOver()) // another launch won the race
                return *status;
            std::fprintf(stderr, "corvane: %s\n", qPrintable(becoming.error()));
            return 1;
        }
    }

    const DataDirectory::Check dataDir = DataDirectory::check(config.effectiveDataDir());
    if (!dataDir.fatal.isEmpty()) {
        std::fprintf(stderr, "corvane: %s\n", qPrintable(dataDir.fatal));
        return 2;
    }
    if (!dataDir.warning.isEmpty())
        std::fprintf(stderr, "corvane: %s\n", qPrintable(dataDir.warning));

    // The font list is read on a worker while the window is made, not when
    // the splash lays out its first text. Joined before the application goes.
    std::jthread fontWarmUp([] { QFontDatabase::families(); });
    MainWindow window(config);
    QObject::connect(&instance, &SingleInstance::activationRequested, window.view(), [&window](const QString &token) {
        LauncherActivation::activate(token, [&window] { window.view()->app()->openWindow(); });
    });
    instance.setHandler([&window](QJsonObject request) -> QCoro::Task<QJsonObject> {
        RemoteControl *control = window.view()->app()->remoteControl();
        if (!control)
            co_return QJsonObject{{QStringLiteral("ok"), false},
                                  {QStringLiteral("error"), QStringLiteral("the application is still starting")}};
        co_return co_await control->handle(std::move(request));
    });
    // Closing the window only hides it (the tray keeps the application
    // alive); quitting stops the tunnels before the process ends.
    AppDelegate delegate(window.view()->window(), MacVpnSafety::shared());
    TerminationSignals terminationSignals;
    if (config.benchmarkStartup) {
        QObject::connect(window.view(), &AppView::firstFrameSwapped, &app, [] {
            std::printf("first-frame-ms: %lld\nfirst-frame-cpu-ms: %.1f\n",
                        static_cast<long long>(ProcessClock::msSinceProcessStart()), ProcessClock::threadCpuMs());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }
    return app.exec();
}
