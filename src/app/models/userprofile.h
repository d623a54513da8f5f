#pragma once

#include "corvaneappexport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace Corvane {

// Declaration order matters.
enum class AccountStatus { active, suspended, expired, unknown };

// Case and surrounding blanks are ignored; any other word is `unknown`.
CORVANE_APP_TESTS_EXPORT AccountStatus accountStatusFromString(const QString &text);
QString accountStatusName(AccountStatus status);

// The signed-in account as "/user/profile" describes it.
struct CORVANE_APP_TESTS_EXPORT UserProfile
{
    QString username;
    AccountStatus status = AccountStatus::unknown;
    std::optional<QDateTime> expiresAt;
    std::optional<QDateTime> createdAt;

    static UserProfile fromJson(const QJsonObject &object);
    // Whether the object states the account's status at all (a text that
    // is not blank). Without one, a profile answer says nothing about the
    // account and must not be taken for a verdict on it.
    static bool statesStatus(const QJsonObject &object);

    bool operator==(const UserProfile &) const = default;
};

} // namespace Corvane
