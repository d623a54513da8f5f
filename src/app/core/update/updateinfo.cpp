#include "updateinfo.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace Corvane {

namespace {

int buildNumber(const QJsonValue &value)
{
    if (value.isDouble()) {
        // A number no build can have (1e300, NaN) is no build number at all.
        const double number = std::trunc(value.toDouble());
        const bool fits =
            number >= double(std::numeric_limits<int>::min()) && number <= double(std::numeric_limits<int>::max());
        return fits ? int(number) : 0;
    }
    bool ok = false;
    const int parsed = value.toVariant().toString().trimmed().toInt(&ok);
    return ok ? parsed : 0;
}

QString text(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull() ? QString() : value.toVariant().toString().trimmed();
}

} // namespace

UpdateInfo UpdateInfo::fromJson(const QJsonObject &json)
{
    UpdateInfo info;
    info.latestBuild = buildNumber(json.value(QLatin1String("latest_build")));
    info.latestVersion = text(json.value(QLatin1String("latest_version")));
    info.notes = text(json.value(QLatin1String("notes")));
    const QUrl url(text(json.value(QLatin1String("url"))), QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty())
        info.url = url;
    const QJsonValue required = json.value(QLatin1String("required"));
    info.required = (required.isBool() && required.toBool()) || (required.isDouble() && required.toDouble() == 1)
        || (required.isString() && required.toString() == QLatin1String("true"));
    return info;
}

bool UpdateInfo::isNewerThan(int installedBuild) const
{
    return latestBuild >= 1 && url.has_value() && installedBuild >= 1 && installedBuild < latestBuild;
}

QString UpdateInfo::versionText() const
{
    return latestVersion.isEmpty() ? QString::number(latestBuild) : latestVersion;
}

QString UpdateInfo::toString() const
{
    return QStringLiteral("UpdateInfo(build %1, %2, url: %3, required: %4)")
        .arg(QString::number(latestBuild), latestVersion, url ? url->toString() : QStringLiteral("null"),
             required ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace Corvane
