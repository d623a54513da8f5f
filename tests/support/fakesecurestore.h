#pragma once

#include "core/platform/securestore.h"

#include <QCoroTimer>
#include <QHash>
#include <QStringList>

#include <chrono>

// An in-memory keychain that can be switched to fail, the way a missing or
// locked Secret Service does.
class FakeSecureStore final : public Corvane::SecureStore
{
public:
    bool failReads = false;
    bool failWrites = false;
    bool failRemoves = false;
    // A keychain that answers late (an unlock prompt) waits this long per read.
    std::chrono::milliseconds readDelay{0};
    QHash<QString, QString> items;
    QStringList operations; // "read key", "write key", "remove key"

    void failEverything() { failReads = failWrites = failRemoves = true; }

    QCoro::Task<std::optional<QString>> read(const QString &key) override
    {
        const QString wanted = key; // the caller's string may be gone after the wait
        operations.append(QStringLiteral("read ") + wanted);
        if (readDelay.count() > 0)
            co_await QCoro::sleepFor(readDelay);
        if (failReads)
            throw Corvane::SecureStoreException(QStringLiteral("no keychain"));
        if (!items.contains(wanted))
            co_return std::nullopt;
        co_return items.value(wanted);
    }

    QCoro::Task<> write(const QString &key, const QString &value) override
    {
        operations.append(QStringLiteral("write ") + key);
        if (failWrites)
            throw Corvane::SecureStoreException(QStringLiteral("no keychain"));
        items.insert(key, value);
        co_return;
    }

    QCoro::Task<> remove(const QString &key) override
    {
        operations.append(QStringLiteral("remove ") + key);
        if (failRemoves)
            throw Corvane::SecureStoreException(QStringLiteral("no keychain"));
        items.remove(key);
        co_return;
    }
};
