#pragma once

#include "corvaneappexport.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace Corvane {

struct AppConfigReading;

// Run-time configuration of one process: where the backend and the public-IP
// echo service are, and where every file the program writes goes.
struct CORVANE_APP_EXPORT AppConfig
{
    QUrl apiBaseUrl;
    QUrl ipEchoUrl;
    QString dataDir; // empty: the platform's per-user data location
    bool benchmarkStartup = false;
    quint16 inspectorPort = 0; // 0: inspector off
    QString inspectorToken;    // empty: inspector off (CORVANE_INSPECTOR_TOKEN)

    // Reads --api-base-url, --ip-echo-url, --data-dir, --benchmark-startup and
    // the CORVANE_* environment variables (command line wins). On a bad value
    // holds no configuration and a message for the user.
    static AppConfigReading fromCommandLine(const QStringList &arguments, const QProcessEnvironment &environment);

    // Why `url` may not be used for a service, or nothing when it may: plain
    // http is accepted for loopback hosts only (demo and tests).
    static std::optional<QString> serviceUrlRefusal(const QUrl &url);

    // dataDir made absolute, or the platform default when it is empty.
    QString effectiveDataDir() const;
};

// The configuration read from a command line, or why it could not be.
struct AppConfigReading
{
    std::optional<AppConfig> config;
    QString error;
};

} // namespace Corvane
