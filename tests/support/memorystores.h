/*
 * Keeps preferences and secrets in hashes that last as long as the store object. The preferences
 * side answers at once and reports through its return value, where an empty optional means
 * success. The secure side has coroutines that await nothing, and its map is public, so a test can
 * fill or inspect it directly.
 */
#pragma once

#include "core/platform/preferencesstore.h"
#include "core/platform/securestore.h"

#include <QHash>

// In-memory stores for tests that do not care where values live.
class MemoryPreferencesStore : public Corvane::PreferencesStore
{
public:
    std::optional<QString> getString(const QString &key) const override
    {
        return m_values.contains(key) ? std::optional<QString>(m_values.value(key).toString()) : std::nullopt;
    }
    std::optional<bool> getBool(const QString &key) const override
    {
        return m_values.contains(key) ? std::optional<bool>(m_values.value(key).toBool()) : std::nullopt;
    }
    std::optional<qint64> getInt(const QString &key) const override
    {
        // The stored type is not checked: a key that exists gives a value even if it was set as
        // another type, so the text "abc" reads as 0 here, not as nullopt.
        return m_values.contains(key) ? std::optional<qint64>(m_values.value(key).toLongLong()) : std::nullopt;
    }
    bool contains(const QString &key) const override { return m_values.contains(key); }
    std::optional<QString> setString(const QString &key, const QString &value) override
    {
        m_values.insert(key, value);
        // The map has changed even when failure is set, so a later get returns the new value.
        return failure;
    }
    std::optional<QString> setBool(const QString &key, bool value) override
    {
        m_values.insert(key, value);
        return failure;
    }
    std::optional<QString> setInt(const QString &key, qint64 value) override
    {
        m_values.insert(key, value);
        return failure;
    }
    std::optional<QString> remove(const QString &key) override
    {
        m_values.remove(key);
        return failure;
    }

    // Set by a test: every change is then reported as not stored, with this reason.
    std::optional<QString> failure;

private:
    QHash<QString, QVariant> m_values;
};

class MemorySecureStore : public Corvane::SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(const QString &key) override
    {
        // A stored empty string comes back as a value; only a missing key gives nullopt.
        co_return m_values.contains(key) ? std::optional<QString>(m_values.value(key)) : std::nullopt;
    }
    QCoro::Task<> write(const QString &key, const QString &value) override
    {
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(const QString &key) override
    {
        m_values.remove(key);
        co_return;
    }

    QHash<QString, QString> m_values;
};
