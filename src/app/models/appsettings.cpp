#include "appsettings.h"

#include <utility>

namespace Corvane {

namespace {
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

QString themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

ThemeMode themeModeFromName(const QString &name)
{
    if (name == QLatin1String("light"))
        return ThemeMode::light;
    if (name == QLatin1String("dark"))
        return ThemeMode::dark;
    return ThemeMode::system;
}

AppSettings::AppSettings(ThemeMode themeMode, QString locale, bool notificationsEnabled, bool vibrationEnabled,
                         bool vpnAutoConnect, bool vpnKillSwitch)
    : m_themeMode(themeMode)
    , m_locale(std::move(locale))
    , m_notificationsEnabled(notificationsEnabled)
    , m_vibrationEnabled(vibrationEnabled)
    , m_vpnAutoConnect(vpnAutoConnect)
    , m_vpnKillSwitch(vpnKillSwitch)
{}

AppSettings AppSettings::copyWith(const Changes &changes) const
{
    return AppSettings(changes.themeMode.value_or(m_themeMode), changes.locale.value_or(m_locale),
                       changes.notificationsEnabled.value_or(m_notificationsEnabled),
                       changes.vibrationEnabled.value_or(m_vibrationEnabled),
                       changes.vpnAutoConnect.value_or(m_vpnAutoConnect),
                       changes.vpnKillSwitch.value_or(m_vpnKillSwitch));
}

QString AppSettings::toString() const
{
    return QStringLiteral("AppSettings(theme: %1, locale: %2, notifications: %3, vibration: %4, "
                          "vpnAutoConnect: %5, vpnKillSwitch: %6)")
        .arg(themeModeName(m_themeMode), m_locale, boolText(m_notificationsEnabled), boolText(m_vibrationEnabled),
             boolText(m_vpnAutoConnect), boolText(m_vpnKillSwitch));
}

size_t qHash(const AppSettings &settings, size_t seed) noexcept
{
    return qHashMulti(seed, static_cast<int>(settings.themeMode()), settings.locale(), settings.notificationsEnabled(),
                      settings.vibrationEnabled(), settings.vpnAutoConnect(), settings.vpnKillSwitch());
}

} // namespace Corvane
