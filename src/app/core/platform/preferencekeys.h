#pragma once

#include <QString>
#include <QStringList>

namespace Corvane {

// Every key the application stores in the preferences, in one place. The
// strings are what earlier versions wrote: never change one.
namespace PreferenceKeys {

// Sign-in (the tokens live here only when no keychain can be used).
inline const QString authAccessToken = QStringLiteral("auth_access_token");
inline const QString authRefreshToken = QStringLiteral("auth_refresh_token");
inline const QString authAccessExpiresAt = QStringLiteral("auth_access_expires_at");

// Settings screen.
inline const QString themeMode = QStringLiteral("settings_theme_mode");
inline const QString localeCode = QStringLiteral("settings_locale_code");
inline const QString notifications = QStringLiteral("settings_notifications");
inline const QString vibration = QStringLiteral("settings_vibration");
inline const QString biometricLockEnabled = QStringLiteral("biometric_lock_enabled");
inline const QString launchOnStartup = QStringLiteral("launch_on_startup");

// The user's VPN options.
inline const QString vpnAutoConnect = QStringLiteral("vpn_auto_connect");
inline const QString vpnKillSwitch = QStringLiteral("vpn_kill_switch");
inline const QString vpnAutoConnectPaused = QStringLiteral("vpn_auto_connect_paused");

// The VPN controller.
inline const QString vpnLastServer = QStringLiteral("vpn_last_server");
inline const QString vpnLastServerAuto = QStringLiteral("vpn_last_server_auto");
inline const QString vpnWgFailedNetwork = QStringLiteral("vpn_wg_failed_network");
inline const QString vpnWgProven = QStringLiteral("vpn_wg_proven");
inline const QString vpnHasConnected = QStringLiteral("vpn_has_connected");
inline const QString vpnDeviceId = QStringLiteral("vpn_device_id");
inline const QString vpnLastPosition = QStringLiteral("vpn_last_position");

// The VPN service's record of a running tunnel.
inline const QString vpnConnectedServer = QStringLiteral("vpn_connected_server");
inline const QString vpnConnectedSince = QStringLiteral("vpn_connected_since");
inline const QString vpnWgAddress = QStringLiteral("vpn_wg_address");
inline const QString vpnRealIp = QStringLiteral("vpn_real_ip");

// Branding and updates.
inline const QString branding = QStringLiteral("branding_v1");
inline const QString brandingLogoTone = QStringLiteral("branding_logo_tone_v1");
inline const QString updateLastCheck = QStringLiteral("update_last_check_ms");
inline const QString updatePending = QStringLiteral("update_pending");

// The main window's place when the last run left it.
inline const QString windowPlace = QStringLiteral("window_place_v1");

// The VPN state of the signed-in user, removed at sign-out in this order.
// The last three are keys of earlier versions that are only ever removed.
inline const QStringList vpnSignedOut = {
    vpnAutoConnect,
    vpnKillSwitch,
    vpnAutoConnectPaused,
    vpnLastServer,
    vpnLastServerAuto,
    vpnConnectedServer,
    vpnConnectedSince,
    vpnWgAddress,
    QStringLiteral("vpn_last_server_id"),
    QStringLiteral("vpn_last_server_name"),
    QStringLiteral("vpn_last_wireguard_config"),
};

} // namespace PreferenceKeys

} // namespace Corvane
