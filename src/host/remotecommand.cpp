#include "remotecommand.h"

#include "core/platform/appversion.h"

#include <QJsonDocument>

using namespace Corvane;

namespace {
constexpr int quickAnswerMs = 5000;
constexpr int connectAnswerMs = 90000; // the whole connect, handshake included

QString formatDuration(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

bool RemoteCommand::isCommandLine(const QStringList &arguments)
{
    static const QStringList words{QStringLiteral("--status"),     QStringLiteral("--connect"),
                                   QStringLiteral("--disconnect"), QStringLiteral("--json"),
                                   QStringLiteral("--help"),       QStringLiteral("-h"),
                                   QStringLiteral("--version"),    QStringLiteral("-v")};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (words.contains(arguments.at(i)))
            return true;
    }
    return false;
}

QString RemoteCommand::usage()
{
    return QStringLiteral("Usage: corvane [OPTION...]\n"
                          "       corvane --status [--json] | --connect [SERVER] | --disconnect [--data-dir DIR]\n"
                          "\n"
                          "Starts the VPN client, or brings its window forward when it already runs.\n"
                          "One application runs per user and data directory; the requests below talk\n"
                          "to it and need no display.\n"
                          "\n"
                          "Requests:\n"
                          "  --status [--json]    state, server, duration and traffic (--json: one JSON object)\n"
                          "  --connect [SERVER]   connect to SERVER (a name, city or country; the nearest server\n"
                          "                       without one), leaving another server first; answers once the\n"
                          "                       tunnel is up\n"
                          "  --disconnect         disconnect\n"
                          "  -h, --help           show this text\n"
                          "  -v, --version        show the version\n"
                          "\n"
                          "Options:\n"
                          "  --api-base-url URL   backend base URL (CORVANE_API_BASE_URL)\n"
                          "  --ip-echo-url URL    public-IP echo service (CORVANE_IP_ECHO_URL)\n"
                          "  --data-dir DIR       every file the program writes goes under DIR (CORVANE_DATA_DIR)\n"
                          "  --benchmark-startup  print the time to the first frame and exit\n"
                          "\n"
                          "Exit status:\n"
                          "  0  done\n"
                          "  1  the application is not running, or the request failed (the reason is printed)\n"
                          "  2  the command line is wrong\n");
}

QString RemoteCommand::versionLine()
{
    return QStringLiteral("corvane %1\n").arg(AppVersion::fromPlatform().label());
}

Result<RemoteCommand> RemoteCommand::take(QStringList *arguments)
{
    RemoteCommand command;
    int commands = 0;
    QStringList rest;
    for (qsizetype i = 0; i < arguments->size(); ++i) {
        const QString &argument = arguments->at(i);
        if (i > 0 && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            // Asked for together with anything, the usage wins.
            *arguments = {arguments->first()};
            return RemoteCommand{Kind::Help};
        }
        if (i > 0 && (argument == QLatin1String("--version") || argument == QLatin1String("-v"))) {
            command.kind = Kind::Version;
            ++commands;
        } else if (i > 0 && argument == QLatin1String("--status")) {
            command.kind = Kind::Status;
            ++commands;
        } else if (i > 0 && argument == QLatin1String("--disconnect")) {
            command.kind = Kind::Disconnect;
            ++commands;
        } else if (i > 0 && argument == QLatin1String("--connect")) {
            command.kind = Kind::Connect;
            ++commands;
            if (i + 1 < arguments->size() && !arguments->at(i + 1).startsWith(QLatin1Char('-')))
                command.server = arguments->at(++i);
        } else if (i > 0 && argument == QLatin1String("--json")) {
            command.json = true;
        } else {
            rest.append(argument);
        }
    }
    if (commands > 1)
        return Failed(QStringLiteral("use one of --status, --connect, --disconnect and --version"));
    if (command.json && command.kind != Kind::Status)
        return Failed(QStringLiteral("--json goes with --status"));
    *arguments = rest;
    return command;
}

QJsonObject RemoteCommand::request() const
{
    switch (kind) {
    case Kind::Activate: {
        QJsonObject activate{{QStringLiteral("cmd"), QStringLiteral("activate")}};
        // A Wayland launcher's permission for the running window to take focus.
        if (const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN"); !token.isEmpty())
            activate.insert(QStringLiteral("activationToken"), token);
        return activate;
    }
    case Kind::Help:
    case Kind::Version:
        break; // answered by the launch itself
    case Kind::Status:
        return {{QStringLiteral("cmd"), QStringLiteral("status")}};
    case Kind::Connect:
        return {{QStringLiteral("cmd"), QStringLiteral("connect")}, {QStringLiteral("server"), server}};
    case Kind::Disconnect:
        return {{QStringLiteral("cmd"), QStringLiteral("disconnect")}};
    }
    return {};
}

int RemoteCommand::answerTimeoutMs() const
{
    return kind == Kind::Connect || kind == Kind::Disconnect ? connectAnswerMs : quickAnswerMs;
}

int RemoteCommand::report(const QJsonObject &reply, FILE *out, FILE *err) const
{
    const bool ok = reply.value(QStringLiteral("ok")).toBool();
    if (!ok) {
        std::fprintf(err, "corvane: %s\n",
                     qPrintable(reply.value(QStringLiteral("error")).toString(QStringLiteral("refused"))));
        return failed;
    }
    if (kind == Kind::Status && json) {
        QJsonObject status = reply;
        status.remove(QStringLiteral("ok"));
        std::fprintf(out, "%s\n", QJsonDocument(status).toJson(QJsonDocument::Compact).constData());
    } else if (kind == Kind::Status || kind == Kind::Connect || kind == Kind::Disconnect) {
        std::fprintf(out, "%s",
                     qPrintable(QStringLiteral("State: %1\n").arg(reply.value(QStringLiteral("state")).toString())));
        const QString server = reply.value(QStringLiteral("server")).toString();
        if (!server.isEmpty())
            std::fprintf(out, "%s", qPrintable(QStringLiteral("Server: %1\n").arg(server)));
        if (reply.contains(QStringLiteral("durationSeconds"))) {
            std::fprintf(out, "%s",
                         qPrintable(QStringLiteral("Duration: %1\nDownloaded: %2\nUploaded: %3\n")
                                        .arg(formatDuration(reply.value(QStringLiteral("durationSeconds")).toInteger()),
                                             reply.value(QStringLiteral("downloaded")).toString(QStringLiteral("-")),
                                             reply.value(QStringLiteral("uploaded")).toString(QStringLiteral("-")))));
        }
    }
    std::fflush(out);
    return done;
}
