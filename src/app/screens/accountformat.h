#pragma once

#include "corvaneappexport.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

// How the account screen writes a profile: dates in the user's language,
// the status chip's text and the blocked-account message.
class CORVANE_APP_TESTS_EXPORT AccountFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Year, abbreviated month and day in the order and wording of the
    // language; the ISO date (yyyy-MM-dd) when the language has no date data.
    Q_INVOKABLE static QString formatDate(const QDateTime &time, const QString &languageCode);
    // "statusActive", "statusSuspended", "statusExpired" or "statusUnknown".
    Q_INVOKABLE static QString statusKey(const QString &status);
    // The message for an account that may not connect; "" for an active one.
    Q_INVOKABLE static QString blockedMessageKey(const QString &status);
    // The first character of the user name upper-cased, "?" when there is none.
    Q_INVOKABLE static QString initial(const QString &username);
};

} // namespace Corvane
