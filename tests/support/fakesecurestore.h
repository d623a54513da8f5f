#pragma once

#include "core/platform/securestore.h"

#include <QHash>
#include <QStringList>

// An in-memory keychain that can be switched to fail, the way a missing or
// locked Secret Service does.
class FakeSecureStore final : public SecureStore
{
public:
    bool failReads = false;
    bool failWrites = false;
    bool failRemoves = false;
    QHash<QString, QString> items;
    QStringList operations; // "read key", "write key", "remove key"

    void failEverything() { failReads = failWrites = failRemoves = true; }

    QCoro::Task<std::optional<QString>> read(const QString &key) override
    {
        operations.append(QStringLiteral("read ") + key);
        if (failReads)
            throw SecureStoreException(QStringLiteral("no keychain"));
        if (!items.contains(key))
            co_return std::nullopt;
        co_return items.value(key);
    }

    QCoro::Task<> write(const QString &key, const QString &value) override
    {
        operations.append(QStringLiteral("write ") + key);
        if (failWrites)
            throw SecureStoreException(QStringLiteral("no keychain"));
        items.insert(key, value);
        co_return;
    }

    QCoro::Task<> remove(const QString &key) override
    {
        operations.append(QStringLiteral("remove ") + key);
        if (failRemoves)
            throw SecureStoreException(QStringLiteral("no keychain"));
        items.remove(key);
        co_return;
    }
};
