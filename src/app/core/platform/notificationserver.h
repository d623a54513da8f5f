#pragma once

#include "corvaneappexport.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace Corvane {

// What is posted. Ids are the server's own; 0 asks for a new notification,
// any other id replaces the one shown under it.
struct NotificationRequest
{
    quint32 replacesId = 0;
    // Who it is from, as the service shows it.
    QString appName;
    QString title;
    QString body;
    // Pairs of action key and label; empty for none.
    QStringList actions;
};

class CORVANE_APP_EXPORT NotificationServerException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The desktop's notification service (banners that also stay in the
// notification list). Operations throw NotificationServerException when the
// service does not answer.
class CORVANE_APP_EXPORT NotificationServer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Finds the service and starts listening to it; throws when there is none.
    virtual QCoro::Task<> initialize() = 0;
    // Posts or replaces a notification without sound; gives its id.
    virtual QCoro::Task<quint32> notify(NotificationRequest request) = 0;
    // Removes a notification; an id the server no longer shows is fine.
    virtual QCoro::Task<> close(quint32 id) = 0;

Q_SIGNALS:
    // The user chose an action of a notification.
    void actionInvoked(quint32 id, const QString &actionKey);
    // A notification went away (expired, dismissed by the user, or closed).
    void notificationClosed(quint32 id);
};

} // namespace Corvane
