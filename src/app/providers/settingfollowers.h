#pragma once

class Haptics;
class SettingsNotifier;
class VpnNotificationService;

// The user's switches, carried to the services they govern: the services sit
// below the settings and never reach up for them.

// The notifications switch: the stored value once the settings have loaded,
// then every change.
void followNotificationsSetting(VpnNotificationService *notifications, SettingsNotifier *settings);
// The vibration switch: now and on every change.
void followVibrationSetting(Haptics *haptics, SettingsNotifier *settings);
