#pragma once

#include "corvaneappexport.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace Corvane {

// The key-value preferences store shared by the whole application (strings,
// booleans, integers). Records are stored as JSON text by their owners.
//
// Every change returns why it did not reach storage (the value is then kept
// for this run only), or nothing once it is stored. Callers that can live
// with a value lasting one run may ignore it.
class CORVANE_APP_EXPORT PreferencesStore
{
public:
    virtual ~PreferencesStore() = default;

    virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual std::optional<bool> getBool(const QString &key) const = 0;
    virtual std::optional<qint64> getInt(const QString &key) const = 0;
    virtual bool contains(const QString &key) const = 0;

    virtual std::optional<QString> setString(const QString &key, const QString &value) = 0;
    virtual std::optional<QString> setBool(const QString &key, bool value) = 0;
    virtual std::optional<QString> setInt(const QString &key, qint64 value) = 0;
    virtual std::optional<QString> remove(const QString &key) = 0;
    // Several keys in one change: a store kept in a file writes it once.
    virtual std::optional<QString> removeAll(const QStringList &keys)
    {
        std::optional<QString> failure;
        for (const QString &key : keys) {
            if (auto why = remove(key); why && !failure)
                failure = std::move(why);
        }
        return failure;
    }
};

} // namespace Corvane
