// What the VPN screen works with, handed in once by its page.
#include "vpnscreenstate.h"

#include "core/l10n/applocalizations.h"
#include "providers/launchonstartupsetting.h"
#include "providers/userpositionnotifier.h"
#include "providers/userprofileprovider.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnserversprovider.h"
#include "providers/vpnstate.h"
#include "services/apiservice.h"

namespace Corvane {

template<typename T>
void VpnScreenState::setDependency(QPointer<T> &slot, T *value)
{
    if (m_started && slot != value) {
        qWarning("VpnScreenState: what it works with is set once, before it starts");
        return;
    }
    slot = value;
}

VpnState *VpnScreenState::vpnState() const
{
    return m_vpnState;
}

void VpnScreenState::setVpnState(VpnState *state)
{
    setDependency(m_vpnState, state);
}

VpnServersProvider *VpnScreenState::servers() const
{
    return m_servers;
}

void VpnScreenState::setServers(VpnServersProvider *servers)
{
    setDependency(m_servers, servers);
}

UserProfileProvider *VpnScreenState::userProfile() const
{
    return m_userProfile;
}

void VpnScreenState::setUserProfile(UserProfileProvider *profile)
{
    setDependency(m_userProfile, profile);
}

UserPositionNotifier *VpnScreenState::userPosition() const
{
    return m_userPosition;
}

void VpnScreenState::setUserPosition(UserPositionNotifier *position)
{
    setDependency(m_userPosition, position);
}

VpnNotifier *VpnScreenState::vpnNotifier() const
{
    return m_notifier;
}

void VpnScreenState::setVpnNotifier(VpnNotifier *notifier)
{
    setDependency(m_notifier, notifier);
}

AppLocalizations *VpnScreenState::l10n() const
{
    return m_l10n;
}

void VpnScreenState::setL10n(AppLocalizations *texts)
{
    setDependency(m_l10n, texts);
}

Haptics *VpnScreenState::haptics() const
{
    return m_haptics;
}

void VpnScreenState::setHaptics(Haptics *haptics)
{
    setDependency(m_haptics, haptics);
}

ApiService *VpnScreenState::api() const
{
    return m_api;
}

void VpnScreenState::setApi(ApiService *api)
{
    setDependency(m_api, api);
}

LaunchOnStartupSetting *VpnScreenState::launchEntry() const
{
    return m_launchEntry;
}

void VpnScreenState::setLaunchEntry(LaunchOnStartupSetting *entry)
{
    setDependency(m_launchEntry, entry);
}

void VpnScreenState::setDataDir(const QString &dir)
{
    if (dir == m_dataDir)
        return;
    m_dataDir = dir;
    Q_EMIT storageNoticeChanged();
}

void VpnScreenState::setTunnelSimulated(bool simulated)
{
    if (simulated == m_tunnelSimulated)
        return;
    m_tunnelSimulated = simulated;
    Q_EMIT tunnelSimulatedChanged();
}

} // namespace Corvane
