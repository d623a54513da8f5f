#include "appconfig.h"

#include <QCommandLineParser>
#include <QDir>
#include <QHostAddress>
#include <QStandardPaths>

#ifndef CORVANE_DEFAULT_API_BASE_URL
#define CORVANE_DEFAULT_API_BASE_URL "https://api.corvane.app/api"
#endif
#ifndef CORVANE_DEFAULT_IP_ECHO_URL
#define CORVANE_DEFAULT_IP_ECHO_URL "https://api.ipify.org"
#endif

namespace Corvane {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

std::optional<QString> AppConfig::serviceUrlRefusal(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("not a valid URL: %1").arg(url.toString());
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return std::nullopt;
    if (scheme == QLatin1String("http")) {
        if (isLoopbackHost(url.host()))
            return std::nullopt;
        return QStringLiteral("plain http is only allowed for loopback hosts, use https: %1").arg(url.toString());
    }
    return QStringLiteral("unsupported URL scheme (use https): %1").arg(url.toString());
}

AppConfigReading AppConfig::fromCommandLine(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QCommandLineParser parser;
    const QCommandLineOption apiOption(QStringLiteral("api-base-url"), QStringLiteral("Backend base URL."),
                                       QStringLiteral("url"));
    const QCommandLineOption echoOption(QStringLiteral("ip-echo-url"), QStringLiteral("Public-IP echo service."),
                                        QStringLiteral("url"));
    const QCommandLineOption dataOption(QStringLiteral("data-dir"), QStringLiteral("Directory for every file written."),
                                        QStringLiteral("dir"));
    const QCommandLineOption benchmarkOption(QStringLiteral("benchmark-startup"),
                                             QStringLiteral("Print the time to the first frame and exit."));
    parser.addOptions({apiOption, echoOption, dataOption, benchmarkOption});
    if (!parser.parse(arguments))
        return {std::nullopt, parser.errorText()};

    auto pick = [&](const QCommandLineOption &option, const char *variable, const QString &fallback) {
        if (parser.isSet(option))
            return parser.value(option);
        const QString fromEnv = environment.value(QString::fromLatin1(variable));
        return fromEnv.isEmpty() ? fallback : fromEnv;
    };

    AppConfig config;
    config.apiBaseUrl = QUrl(pick(apiOption, "CORVANE_API_BASE_URL", QStringLiteral(CORVANE_DEFAULT_API_BASE_URL)));
    config.ipEchoUrl = QUrl(pick(echoOption, "CORVANE_IP_ECHO_URL", QStringLiteral(CORVANE_DEFAULT_IP_ECHO_URL)));
    config.dataDir = pick(dataOption, "CORVANE_DATA_DIR", QString());
    config.benchmarkStartup = parser.isSet(benchmarkOption);

    for (const QUrl &service : {config.apiBaseUrl, config.ipEchoUrl}) {
        if (std::optional<QString> refusal = serviceUrlRefusal(service))
            return {std::nullopt, std::move(*refusal)};
    }
    // Endpoint paths are appended by plain concatenation.
    QString base = config.apiBaseUrl.toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    config.apiBaseUrl = QUrl(base);

    const QString port = environment.value(QStringLiteral("CORVANE_INSPECTOR_PORT"));
    if (!port.isEmpty()) {
        bool ok = false;
        const uint value = port.toUInt(&ok);
        if (!ok || value == 0 || value > 65535)
            return {std::nullopt, QStringLiteral("CORVANE_INSPECTOR_PORT is not a port number: %1").arg(port)};
        config.inspectorPort = quint16(value);
    }
    config.inspectorToken = environment.value(QStringLiteral("CORVANE_INSPECTOR_TOKEN"));
    return {std::move(config), QString()};
}

QString AppConfig::effectiveDataDir() const
{
    if (!dataDir.isEmpty())
        return QDir(dataDir).absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace Corvane
