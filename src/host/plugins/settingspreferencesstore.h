#pragma once

#include "core/platform/preferencesstore.h"

#include <QSettings>

// The application's preferences as an INI file. Every change is written out at
// once (atomically, by QSettings) and the file is readable by its owner only:
// without a usable keychain it holds the sign-in.
class SettingsPreferencesStore final : public PreferencesStore
{
public:
    explicit SettingsPreferencesStore(const QString &filePath);

    std::optional<QString> getString(const QString &key) const override;
    std::optional<bool> getBool(const QString &key) const override;
    std::optional<qint64> getInt(const QString &key) const override;
    bool contains(const QString &key) const override;

    void setString(const QString &key, const QString &value) override;
    void setBool(const QString &key, bool value) override;
    void setInt(const QString &key, qint64 value) override;
    void remove(const QString &key) override;

    QString fileName() const { return m_settings.fileName(); }

private:
    void write(const QString &key, const QVariant &value);
    void flush();

    mutable QSettings m_settings;
};
