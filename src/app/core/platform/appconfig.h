#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Run-time configuration of one process: where the backend and the public-IP
// echo service are, and where every file the program writes goes.
struct AppConfig
{
    QUrl apiBaseUrl;
    QUrl ipEchoUrl;
    QString dataDir;           // empty: the platform's per-user data location
    bool benchmarkStartup = false;
    quint16 inspectorPort = 0; // 0: inspector off
    QString inspectorToken;    // empty: inspector off (CORVANE_INSPECTOR_TOKEN)

    // Reads --api-base-url, --ip-echo-url, --data-dir, --benchmark-startup and
    // the CORVANE_* environment variables (command line wins). On a bad value
    // returns nothing and sets *error to a message for the user.
    static std::optional<AppConfig> fromCommandLine(const QStringList &arguments,
                                                    const QProcessEnvironment &environment,
                                                    QString *error);

    // Plain http is accepted for loopback hosts only (demo and tests).
    static bool isAcceptableServiceUrl(const QUrl &url, QString *error);

    // dataDir made absolute, or the platform default when it is empty.
    QString effectiveDataDir() const;
};
