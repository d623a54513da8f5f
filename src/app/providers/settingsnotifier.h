#pragma once

#include "corvaneappexport.h"
#include "models/appsettings.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace Corvane {

class PreferencesStore;

// Holds the user's settings: loads them from the preferences store once at
// creation, publishes every change and writes it back. What a setting changes
// elsewhere (notifications, vibration) follows the change signals; this
// holder only keeps the values. QML reads the fields
// as properties and changes them with the invokable setters; the VPN
// controller uses the awaitable VPN setters.
class CORVANE_APP_TESTS_EXPORT SettingsNotifier : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")
    // "system", "light" or "dark".
    Q_PROPERTY(QString themeMode READ themeModeName NOTIFY themeModeChanged)
    // A language code ("en", "ar").
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY notificationsEnabledChanged)
    Q_PROPERTY(bool vibrationEnabled READ vibrationEnabled NOTIFY vibrationEnabledChanged)
    Q_PROPERTY(bool vpnAutoConnect READ vpnAutoConnect NOTIFY vpnAutoConnectChanged)
    Q_PROPERTY(bool vpnKillSwitch READ vpnKillSwitch NOTIFY vpnKillSwitchChanged)

public:
    // Starts with the defaults and starts loading at once. Without a store the
    // defaults stay and changes are not kept.
    explicit SettingsNotifier(PreferencesStore *preferences, QObject *parent = nullptr);

    const AppSettings &state() const { return m_state; }
    QString themeModeName() const { return Corvane::themeModeName(m_state.themeMode()); }
    QString locale() const { return m_state.locale(); }
    bool notificationsEnabled() const { return m_state.notificationsEnabled(); }
    bool vibrationEnabled() const { return m_state.vibrationEnabled(); }
    bool vpnAutoConnect() const { return m_state.vpnAutoConnect(); }
    bool vpnKillSwitch() const { return m_state.vpnKillSwitch(); }

    // Loading: started on the first call, shared by every later one.
    QCoro::Task<> init();
    // Finishes when the stored values have been loaded.
    QCoro::Task<> ready() { return init(); }

    void setThemeMode(ThemeMode mode);
    // Takes a mode's name; anything but "light" or "dark" means system.
    Q_INVOKABLE void setThemeMode(const QString &modeName);
    // Takes any locale name; the canonical language code is kept and stored.
    Q_INVOKABLE void setLocale(const QString &localeName);
    Q_INVOKABLE void toggleNotifications();

    // Wait for loading first; the value is written even when it did not change.
    QCoro::Task<> setVpnAutoConnect(bool value);
    QCoro::Task<> setVpnKillSwitch(bool value);
    // Both VPN options off (at sign-out).
    QCoro::Task<> resetVpnOptions();

Q_SIGNALS:
    // A new record was published.
    void stateChanged(const Corvane::AppSettings &settings);
    void themeModeChanged();
    void localeChanged();
    void notificationsEnabledChanged();
    void vibrationEnabledChanged();
    void vpnAutoConnectChanged();
    void vpnKillSwitchChanged();

private:
    QCoro::Task<> load(QPromise<void> done);
    void publish(const AppSettings &next);

    PreferencesStore *m_preferences;
    AppSettings m_state;
    // The store handle, present once loading has obtained it.
    PreferencesStore *m_store = nullptr;
    std::optional<QFuture<void>> m_loading;
};

} // namespace Corvane
