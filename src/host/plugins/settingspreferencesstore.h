#pragma once

#include "core/platform/preferencesstore.h"

#include <QVariantMap>

// The application's preferences as an INI file, owner-only: without a usable
// keychain it holds the sign-in. Every change is written out at once, and
// atomically: the whole file is written beside the old one and renamed over
// it. One process owns the file (a second launch hands over to the first),
// so no lock file is taken: a lock left by a killed process can never stall
// the user interface. A path that is a symbolic link is refused (logged) and
// the preferences then live in memory for the run.
class SettingsPreferencesStore final : public Corvane::PreferencesStore
{
public:
    explicit SettingsPreferencesStore(const QString &filePath);

    std::optional<QString> getString(const QString &key) const override;
    std::optional<bool> getBool(const QString &key) const override;
    std::optional<qint64> getInt(const QString &key) const override;
    bool contains(const QString &key) const override;

    std::optional<QString> setString(const QString &key, const QString &value) override;
    std::optional<QString> setBool(const QString &key, bool value) override;
    std::optional<QString> setInt(const QString &key, qint64 value) override;
    std::optional<QString> remove(const QString &key) override;
    std::optional<QString> removeAll(const QStringList &keys) override;

    QString fileName() const { return m_filePath; }

private:
    void load();
    std::optional<QString> write(const QString &key, const QVariant &value);
    std::optional<QString> flush();

    QString m_filePath;
    QVariantMap m_values;
    bool m_refused = false;
    // The file lags behind the values held (a write failed, or it was refused).
    bool m_behind = false;
};
