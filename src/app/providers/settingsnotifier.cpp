#include "settingsnotifier.h"

#include "core/l10n/languagecode.h"
#include "core/platform/preferencesstore.h"
#include "core/platform/preferencekeys.h"

#include <QCoroFuture>
#include <QDebug>
#include <QPointer>
#include <QPromise>

#include <stdexcept>

namespace Corvane {

SettingsNotifier::SettingsNotifier(PreferencesStore *preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
{
    init();
}

QCoro::Task<> SettingsNotifier::init()
{
    if (!m_loading) {
        QPromise<void> done;
        done.start();
        m_loading = done.future();
        load(std::move(done));
    }
    const QFuture<void> loading = *m_loading;
    co_await loading;
}

QCoro::Task<> SettingsNotifier::load(QPromise<void> done)
{
    try {
        if (!m_preferences)
            throw std::runtime_error("no preferences store");
        m_store = m_preferences;

        const AppSettings loaded(
            themeModeFromName(m_store->getString(PreferenceKeys::themeMode).value_or(QString())),
            canonicalLanguageCode(m_store->getString(PreferenceKeys::localeCode).value_or(QStringLiteral("en"))),
            m_store->getBool(PreferenceKeys::notifications).value_or(true),
            m_store->getBool(PreferenceKeys::vibration).value_or(true),
            m_store->getBool(PreferenceKeys::vpnAutoConnect).value_or(false),
            m_store->getBool(PreferenceKeys::vpnKillSwitch).value_or(false));
        publish(loaded);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[Settings] SettingsNotifier.init error:" << error.what();
    }
    done.finish();
    co_return;
}

void SettingsNotifier::setThemeMode(ThemeMode mode)
{
    publish(m_state.copyWith({.themeMode = mode}));
    if (m_store)
        m_store->setString(PreferenceKeys::themeMode, Corvane::themeModeName(mode));
}

void SettingsNotifier::setThemeMode(const QString &modeName)
{
    setThemeMode(themeModeFromName(modeName));
}

void SettingsNotifier::setLocale(const QString &localeName)
{
    const QString code = canonicalLanguageCode(localeName);
    publish(m_state.copyWith({.locale = code}));
    if (m_store)
        m_store->setString(PreferenceKeys::localeCode, code);
}

void SettingsNotifier::toggleNotifications()
{
    const bool enabled = !m_state.notificationsEnabled();
    publish(m_state.copyWith({.notificationsEnabled = enabled}));
    if (m_store)
        m_store->setBool(PreferenceKeys::notifications, enabled);
}

QCoro::Task<> SettingsNotifier::setVpnAutoConnect(bool value)
{
    QPointer<SettingsNotifier> self(this);
    co_await ready();
    if (!self)
        co_return;
    publish(m_state.copyWith({.vpnAutoConnect = value}));
    // Written even when unchanged: the controller relies on the stored value.
    if (m_store)
        m_store->setBool(PreferenceKeys::vpnAutoConnect, value);
}

QCoro::Task<> SettingsNotifier::setVpnKillSwitch(bool value)
{
    QPointer<SettingsNotifier> self(this);
    co_await ready();
    if (!self)
        co_return;
    publish(m_state.copyWith({.vpnKillSwitch = value}));
    if (m_store)
        m_store->setBool(PreferenceKeys::vpnKillSwitch, value);
}

QCoro::Task<> SettingsNotifier::resetVpnOptions()
{
    QPointer<SettingsNotifier> self(this);
    co_await setVpnAutoConnect(false);
    if (!self)
        co_return;
    co_await setVpnKillSwitch(false);
}

void SettingsNotifier::publish(const AppSettings &next)
{
    if (next == m_state)
        return;
    const AppSettings previous = m_state;
    m_state = next;
    if (previous.themeMode() != next.themeMode())
        Q_EMIT themeModeChanged();
    if (previous.locale() != next.locale())
        Q_EMIT localeChanged();
    if (previous.notificationsEnabled() != next.notificationsEnabled())
        Q_EMIT notificationsEnabledChanged();
    if (previous.vibrationEnabled() != next.vibrationEnabled())
        Q_EMIT vibrationEnabledChanged();
    if (previous.vpnAutoConnect() != next.vpnAutoConnect())
        Q_EMIT vpnAutoConnectChanged();
    if (previous.vpnKillSwitch() != next.vpnKillSwitch())
        Q_EMIT vpnKillSwitchChanged();
    Q_EMIT stateChanged(m_state);
}

} // namespace Corvane
