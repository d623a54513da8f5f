#pragma once

#include "secretstore.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// The desktop's keyring (the Secret Service, or KWallet on Plasma), holding
// items as earlier versions of this program stored them through QtKeychain:
// an item is named by a service and a key and holds text or binary data, so
// what an earlier version stored is found again.
//
// Every operation ends within the keyring's time limit: a keyring that does
// not answer, or waits on an unlock prompt nobody answers, gives TimedOut.
// A missing item is ItemNotFound; no keyring on the bus is Unavailable.
class DesktopKeyring
{
public:
    enum class Format {
        Text,   // UTF-8 text, stored as it is
        Binary, // any bytes
    };

    virtual ~DesktopKeyring() = default;

    virtual QCoro::Task<SecretStore::Result> read(const QString &service, const QString &key) = 0;
    // Adds the item, replacing one that exists.
    virtual QCoro::Task<SecretStore::Result> write(const QString &service, const QString &key, const QByteArray &data,
                                                   Format format) = 0;
    // Removing a missing item is a success.
    virtual QCoro::Task<SecretStore::Result> remove(const QString &service, const QString &key) = 0;
};
