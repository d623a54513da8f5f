#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The key-value preferences store shared by the whole application (strings,
// booleans, integers). Records are stored as JSON text by their owners.
class PreferencesStore
{
public:
    virtual ~PreferencesStore() = default;

    virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual std::optional<bool> getBool(const QString &key) const = 0;
    virtual std::optional<qint64> getInt(const QString &key) const = 0;
    virtual bool contains(const QString &key) const = 0;

    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setBool(const QString &key, bool value) = 0;
    virtual void setInt(const QString &key, qint64 value) = 0;
    virtual void remove(const QString &key) = 0;
    // Several keys in one change: a store kept in a file writes it once.
    virtual void removeAll(const QStringList &keys)
    {
        for (const QString &key : keys)
            remove(key);
    }

    // Why the last change did not reach storage (it is kept for this run
    // only); empty while changes are stored.
    virtual QString writeError() const { return {}; }
};
