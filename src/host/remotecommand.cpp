#include "remotecommand.h"

#include <QJsonDocument>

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

std::optional<RemoteCommand> RemoteCommand::take(QStringList *arguments, QString *error)
{
    RemoteCommand command;
    int commands = 0;
    QStringList rest;
    for (qsizetype i = 0; i < arguments->size(); ++i) {
        const QString &argument = arguments->at(i);
        if (i > 0 && argument == QLatin1String("--status")) {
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
    if (commands > 1) {
        *error = QStringLiteral("use one of --status, --connect and --disconnect");
        return std::nullopt;
    }
    if (command.json && command.kind != Kind::Status) {
        *error = QStringLiteral("--json goes with --status");
        return std::nullopt;
    }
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
        return 1;
    }
    if (kind == Kind::Status && json) {
        QJsonObject status = reply;
        status.remove(QStringLiteral("ok"));
        std::fprintf(out, "%s\n", QJsonDocument(status).toJson(QJsonDocument::Compact).constData());
    } else if (kind == Kind::Status || kind == Kind::Connect || kind == Kind::Disconnect) {
        std::fprintf(out, "%s", qPrintable(QStringLiteral("State: %1\n").arg(reply.value(QStringLiteral("state")).toString())));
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
    return 0;
}
