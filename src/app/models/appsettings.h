#pragma once

#include "corvaneappexport.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace Corvane {

// How the application picks its colours.
enum class ThemeMode { system, light, dark };

// "system", "light" or "dark".
CORVANE_APP_TESTS_EXPORT QString themeModeName(ThemeMode mode);
// "light" and "dark" give their modes; anything else gives system.
ThemeMode themeModeFromName(const QString &name);

// The user's preferences: appearance, language, notifications, vibration and
// the two VPN options. An immutable value; a change makes a new record.
class CORVANE_APP_TESTS_EXPORT AppSettings
{
public:
    // The fields a copy changes; an absent one keeps the current value.
    // Use with designated initialisers: settings.copyWith({.vpnKillSwitch = true}).
    struct Changes
    {
        std::optional<ThemeMode> themeMode = std::nullopt;
        std::optional<QString> locale = std::nullopt;
        std::optional<bool> notificationsEnabled = std::nullopt;
        std::optional<bool> vibrationEnabled = std::nullopt;
        std::optional<bool> vpnAutoConnect = std::nullopt;
        std::optional<bool> vpnKillSwitch = std::nullopt;
    };

    AppSettings() = default;
    AppSettings(ThemeMode themeMode, QString locale, bool notificationsEnabled, bool vibrationEnabled,
                bool vpnAutoConnect, bool vpnKillSwitch);

    ThemeMode themeMode() const { return m_themeMode; }
    // A language code only ("en", "ar").
    const QString &locale() const { return m_locale; }
    bool notificationsEnabled() const { return m_notificationsEnabled; }
    bool vibrationEnabled() const { return m_vibrationEnabled; }
    bool vpnAutoConnect() const { return m_vpnAutoConnect; }
    bool vpnKillSwitch() const { return m_vpnKillSwitch; }

    AppSettings copyWith(const Changes &changes) const;

    // "AppSettings(theme: system, locale: en, notifications: true, …)"
    QString toString() const;

    bool operator==(const AppSettings &) const = default;

private:
    ThemeMode m_themeMode = ThemeMode::system;
    QString m_locale = QStringLiteral("en");
    bool m_notificationsEnabled = true;
    bool m_vibrationEnabled = true;
    bool m_vpnAutoConnect = false;
    bool m_vpnKillSwitch = false;
};

CORVANE_APP_TESTS_EXPORT size_t qHash(const AppSettings &settings, size_t seed = 0) noexcept;

} // namespace Corvane
