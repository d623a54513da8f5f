#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// Keychain items: generic passwords named by a service and an account.
class SecretStore
{
public:
    enum class Status {
        Success,
        ItemNotFound,
        Unavailable, // no keychain service answers (no backend)
        TimedOut,    // it did not answer in time (an unlock prompt?): it may
                     // well hold the item, so this never means "missing"
        Failed,      // it answered with another error
    };

    struct Result
    {
        Status status = Status::Success;
        QByteArray data; // of a successful read
        QString message; // of a failure, for the log
        // Of a store kept in a file of ours that could not be written: its
        // folder, so the user can be told where.
        QString folder = QString();
    };

    virtual ~SecretStore() = default;

    virtual QCoro::Task<Result> read(const QString &service, const QString &account) = 0;
    // Adds the item, replacing one that exists.
    virtual QCoro::Task<Result> write(const QString &service, const QString &account, const QByteArray &data) = 0;
    // Removing a missing item is a success.
    virtual QCoro::Task<Result> remove(const QString &service, const QString &account) = 0;
};
