#include "settingfollowers.h"

#include "providers/settingsnotifier.h"
#include "services/haptics.h"
#include "services/mobilenotificationdelegate.h"
#include "services/vpnnotificationservice.h"

#include <QPointer>

namespace Corvane {

void followNotificationsSetting(VpnNotificationService *notifications, SettingsNotifier *settings)
{
    QObject::connect(settings, &SettingsNotifier::notificationsEnabledChanged, notifications,
                     [notifications, settings] { notifications->setEnabled(settings->notificationsEnabled()); });
    [](QPointer<VpnNotificationService> self, QPointer<SettingsNotifier> settings) -> QCoro::Task<> {
        if (!settings)
            co_return;
        co_await settings->ready();
        if (self && settings)
            co_await self->setEnabled(settings->notificationsEnabled());
    }(notifications, settings);
}

void followVibrationSetting(Haptics *haptics, SettingsNotifier *settings)
{
    haptics->setVibrationEnabled(settings->vibrationEnabled());
    QObject::connect(settings, &SettingsNotifier::vibrationEnabledChanged, haptics,
                     [haptics, settings] { haptics->setVibrationEnabled(settings->vibrationEnabled()); });
}

} // namespace Corvane
