#include "commandlineclient.h"

#include "core/platform/appconfig.h"
#include "remotecommand.h"
#include "singleinstance.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <cstdio>

namespace {

int misused(const QString &error)
{
    std::fprintf(stderr, "corvane: %s\nTry 'corvane --help'.\n", qPrintable(error));
    return RemoteCommand::misused;
}

} // namespace

std::optional<int> CommandLineClient::runIfAsked(int argc, char *argv[])
{
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw.append(QString::fromLocal8Bit(argv[i]));
    if (!RemoteCommand::isCommandLine(raw))
        return std::nullopt;

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QString error;
    QStringList arguments = QCoreApplication::arguments();
    const std::optional<RemoteCommand> command = RemoteCommand::take(&arguments, &error);
    if (!command)
        return misused(error);
    if (command->kind == RemoteCommand::Kind::Help) {
        std::fputs(qPrintable(RemoteCommand::usage()), stdout);
        return RemoteCommand::done;
    }
    if (command->kind == RemoteCommand::Kind::Version) {
        std::fputs(qPrintable(RemoteCommand::versionLine()), stdout);
        return RemoteCommand::done;
    }
    const std::optional<AppConfig> config
        = AppConfig::fromCommandLine(arguments, QProcessEnvironment::systemEnvironment(), &error);
    if (!config)
        return misused(error);

    const SingleInstance instance(config->effectiveDataDir());
    const std::optional<QJsonObject> reply = instance.ask(command->request(), command->answerTimeoutMs());
    if (!reply) {
        std::fprintf(stderr, "corvane: the application is not running\n");
        return RemoteCommand::failed;
    }
    return command->report(*reply, stdout, stderr);
}
