#include "userprofile.h"

#include "jsonvalues.h"

namespace Corvane {

namespace {

// ISO-8601 date-time; backends differ in fraction digits and separators,
// so accept what Qt's ISO reader accepts. Absent when unparsable.
std::optional<QDateTime> dateTimeFrom(const QJsonValue &value)
{
    const std::optional<QString> text = JsonValues::text(value);
    if (!text)
        return std::nullopt;
    const QDateTime dateTime = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    if (!dateTime.isValid())
        return std::nullopt;
    return dateTime;
}

} // namespace

AccountStatus accountStatusFromString(const QString &text)
{
    const QString status = text.trimmed().toLower();
    if (status == QLatin1String("active"))
        return AccountStatus::active;
    if (status == QLatin1String("suspended"))
        return AccountStatus::suspended;
    if (status == QLatin1String("expired"))
        return AccountStatus::expired;
    return AccountStatus::unknown;
}

QString accountStatusName(AccountStatus status)
{
    switch (status) {
    case AccountStatus::active:
        return QStringLiteral("active");
    case AccountStatus::suspended:
        return QStringLiteral("suspended");
    case AccountStatus::expired:
        return QStringLiteral("expired");
    case AccountStatus::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

UserProfile UserProfile::fromJson(const QJsonObject &object)
{
    // "id" is part of the body but nothing in the client needs it.
    UserProfile profile;
    profile.username = JsonValues::textOrEmpty(object.value(QLatin1String("username")));
    profile.status = accountStatusFromString(JsonValues::textOrEmpty(object.value(QLatin1String("status"))));
    profile.expiresAt = dateTimeFrom(object.value(QLatin1String("expires_at")));
    profile.createdAt = dateTimeFrom(object.value(QLatin1String("created_at")));
    return profile;
}

bool UserProfile::statesStatus(const QJsonObject &object)
{
    const QJsonValue status = object.value(QLatin1String("status"));
    return status.isString() && !status.toString().trimmed().isEmpty();
}

} // namespace Corvane
