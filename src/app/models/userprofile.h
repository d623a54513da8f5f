#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// Declaration order matters.
enum class AccountStatus { active, suspended, expired, unknown };

// Case and surrounding blanks are ignored; any other word is `unknown`.
AccountStatus accountStatusFromString(const QString &text);
QString accountStatusName(AccountStatus status);

// The signed-in account as "/user/profile" describes it.
struct UserProfile
{
    QString username;
    AccountStatus status = AccountStatus::unknown;
    std::optional<QDateTime> expiresAt;
    std::optional<QDateTime> createdAt;

    static UserProfile fromJson(const QJsonObject &object);

    bool operator==(const UserProfile &) const = default;
};
