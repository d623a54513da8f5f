/*
 * Answers a command-line launch without a GUI and gives main() an exit status, or none when the
 * arguments are not for it. Help and version are printed straight away; the other commands need a
 * valid configuration, whose data directory selects the running instance to ask. The reply decides
 * the exit status, and a disconnect that gets no reply still tries to stop the tunnels through the
 * tunnel service.
 */
#include "commandlineclient.h"

#include "core/platform/appconfig.h"
#include "remotecommand.h"
#include "servicetunnelproviderfactory.h"
#include "singleinstance.h"
#include "systemservices.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <cstdio>

using namespace Corvane;

namespace {

int misused(const QString &error)
{
    std::fprintf(stderr, "corvane: %s\nTry 'corvane --help'.\n", qPrintable(error));
    return RemoteCommand::misused;
}

} // namespace

std::optional<int> CommandLineClient::runIfAsked(int argc, char *argv[])
{
    // Tested on a plain copy of argv, before any application object exists: on none, main() goes
    // on to create its QGuiApplication, and Qt allows one application object at a time.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw.append(QString::fromLocal8Bit(argv[i]));
    if (!RemoteCommand::isCommandLine(raw))
        return std::nullopt;

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QStringList arguments = QCoreApplication::arguments();
    const Result<RemoteCommand> command = RemoteCommand::take(&arguments);
    if (!command)
        return misused(command.error());
    if (command->kind == RemoteCommand::Kind::Help) {
        std::fputs(qPrintable(RemoteCommand::usage()), stdout);
        return RemoteCommand::done;
    }
    if (command->kind == RemoteCommand::Kind::Version) {
        std::fputs(qPrintable(RemoteCommand::versionLine()), stdout);
        return RemoteCommand::done;
    }
    const AppConfigReading reading = AppConfig::fromCommandLine(arguments, QProcessEnvironment::systemEnvironment());
    if (!reading.config)
        return misused(reading.error);
    const AppConfig &config = *reading.config;

    const SingleInstance instance(config.effectiveDataDir());
    const std::optional<QJsonObject> reply = instance.ask(command->request(), command->answerTimeoutMs());
    if (!reply) {
        // A tunnel outlives the application that started it.
        if (command->kind == RemoteCommand::Kind::Disconnect) {
            // An empty socket name, no count or a count of 0 falls through to the failure below; a
            // count of 2 reports success.
            if (const QString socket = SystemServices::tunnelServiceSocket();
                !socket.isEmpty() && ServiceTunnelProviderFactory::stopAllOf(socket).value_or(0) > 0) {
                std::printf("disconnected (the application is not running; its tunnel was stopped)\n");
                return RemoteCommand::done;
            }
        }
        std::fprintf(stderr, "corvane: the application is not running\n");
        return RemoteCommand::failed;
    }
    return command->report(*reply, stdout, stderr);
}
