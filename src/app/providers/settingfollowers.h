#pragma once

#include "corvaneappexport.h"

namespace Corvane {

class Haptics;
class SettingsNotifier;
class VpnNotificationService;

// The user's switches, carried to the services they govern: the services sit
// below the settings and never reach up for them.

// The notifications switch: the stored value once the settings have loaded,
// then every change.
CORVANE_APP_TESTS_EXPORT void followNotificationsSetting(VpnNotificationService *notifications,
                                                         SettingsNotifier *settings);
// The vibration switch: now and on every change.
CORVANE_APP_TESTS_EXPORT void followVibrationSetting(Haptics *haptics, SettingsNotifier *settings);

} // namespace Corvane
