#include "launchonstartupsetting.h"

#include "core/platform/launchonstartup.h"
#include "core/platform/preferencekeys.h"
#include "core/platform/preferencesstore.h"

#include <QDebug>

namespace Corvane {

LaunchOnStartupSetting::LaunchOnStartupSetting(PreferencesStore *preferences, LaunchOnStartup *entry, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_entry(entry)
{}

bool LaunchOnStartupSetting::isEnabled() const
{
    return m_preferences ? m_preferences->getBool(PreferenceKeys::launchOnStartup).value_or(false) : false;
}

void LaunchOnStartupSetting::setEnabled(bool enabled)
{
    if (m_preferences)
        m_preferences->setBool(PreferenceKeys::launchOnStartup, enabled);
    if (m_entry && !m_entry->setEnabled(enabled))
        qDebug() << "[VPN] could not change the start-up entry";
}

} // namespace Corvane
