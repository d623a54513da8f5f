#pragma once

#include "models/vpnenums.h"
#include "providers/vpncontroller/vpntargetchoice.h"
#include "providers/vpnoptions.h"
#include "services/vpnfailure.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QPointer>

#include <optional>

namespace Corvane {

class ApiService;
class ConnectAttempt;
class AppLocalizations;
class ConnectionNotices;
class IVpnService;
class PreferencesStore;
class SettingsNotifier;
class UserProfileProvider;
class VpnNotifier;
class VpnState;
class VpnSystemCalls;
class VpnTargets;
struct VpnNotifierTiming;

// The user's connection options kept in step with the system: auto-connect
// (connect by itself, arm on-demand while up, the pause after the user's
// Disconnect), the kill switch, and the failure report of automatic work.
class VpnOptionsControl
{
public:
    // What it works with; `settings`, `profile`, `preferences` and `texts` may be null.
    struct Deps
    {
        // Connects and disconnects around a kill switch change, and for auto-connect.
        VpnNotifier &vpn;
        // Marked while an auto-connect runs.
        ConnectAttempt &attempt;
        VpnSystemCalls &system;
        VpnTargets &targets;
        ConnectionNotices &notices;
        const VpnNotifierTiming &timing;
        // The arming that follows a tunnel coming up, while it runs.
        const QFuture<void> &tunnelUp;
        QPointer<VpnState> state;
        ApiService *api = nullptr;
        QPointer<IVpnService> service;
        QPointer<SettingsNotifier> settings;
        QPointer<UserProfileProvider> profile;
        PreferencesStore *preferences = nullptr;
        QPointer<AppLocalizations> texts;
    };

    explicit VpnOptionsControl(const Deps &deps);

    QCoro::Task<VpnOptions> readOptions();
    QCoro::Task<AutoConnectOutcome> setAutoConnect(bool enabled);
    QCoro::Task<> setKillSwitch(bool enabled);
    // Arms on-demand while the tunnel is up, when the user wants auto-connect.
    QCoro::Task<> armIfWanted();
    QCoro::Task<> autoConnectIfWanted(bool firstSync);

    void setPaused(bool paused);

    // The failure the shared VPN state holds (kept there only).
    const std::optional<VpnFailure> &failure() const;
    void reportAutoConnectFailure(std::optional<VpnFailure> failure);

private:
    bool autoConnectEnabled() const;
    bool autoConnectPaused() const;
    QCoro::Task<> autoConnect(AutomaticTarget target);

    Deps m_deps;
    std::optional<QDateTime> m_lastAutoConnectAt;
};

} // namespace Corvane
