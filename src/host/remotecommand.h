#pragma once

#include "result.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

// What one launch of the program asks of the running application: to come
// forward (a plain launch, with its launcher's activation token), or a
// command-line request — "--status [--json]", "--connect [SERVER]",
// "--disconnect". "--help" and "--version" the launch answers itself.
struct RemoteCommand
{
    enum class Kind { Activate, Status, Connect, Disconnect, Help, Version };

    // Exit statuses of a command-line launch (the usage text lists them).
    enum ExitStatus { done = 0, failed = 1, misused = 2 };

    Kind kind = Kind::Activate;
    QString server{}; // of --connect; empty: the nearest one
    bool json = false;

    // Whether the arguments are a command-line request (or misuse one),
    // which needs no display: decided before any application object exists.
    static bool isCommandLine(const QStringList &arguments);

    // Takes the command's own arguments out of *arguments, leaving the rest
    // for the application's options. Fails when they are misused.
    static Result<RemoteCommand> take(QStringList *arguments);

    static QString usage();
    static QString versionLine();

    QJsonObject request() const;
    // How long the running application may take (a connect takes a while).
    int answerTimeoutMs() const;
    // Prints the running application's reply; returns the exit status.
    int report(const QJsonObject &reply, FILE *out, FILE *err) const;
};
