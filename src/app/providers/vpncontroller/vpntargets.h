#pragma once

#include "models/vpnserver.h"
#include "providers/vpncontroller/vpntargetchoice.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

#include <optional>

namespace Corvane {

class ApiService;
class PreferencesStore;
class UserPositionNotifier;
class VpnServersProvider;

// Where the controller connects to: the server the user chose last (kept in
// the preferences), the provider's server list, and the automatic target
// that follows from both and the user's position.
class VpnTargets
{
public:
    // `owner`: whose end stops a wait; `preferences` and `position` may be null.
    VpnTargets(QObject *owner, ApiService *api, VpnServersProvider *servers, UserPositionNotifier *position,
               PreferencesStore *preferences);

    // The last server connected to with remembering on.
    std::optional<VpnServer> lastServer() const;
    // The server the user chose last; none when the last one was picked automatically.
    std::optional<VpnServer> chosenServer() const;
    void saveLastServer(const VpnServer &server, bool autoPicked);

    // The server list as the provider holds it; empty when it cannot be had.
    QCoro::Task<QList<VpnServer>> servers();
    // Where the tray, auto-connect or the command line goes, from the
    // user's stored choice.
    QCoro::Task<std::optional<AutomaticTarget>> automaticTarget();
    // Where the VPN card goes, among the servers its screen shows.
    QCoro::Task<std::optional<AutomaticTarget>> targetAmong(QList<VpnServer> candidates,
                                                            std::optional<VpnServer> remembered);
    // Fetches the server list again and replaces the shown one when it changed.
    QCoro::Task<> refreshServers();

private:
    // The user's position, or none when it cannot be had.
    QCoro::Task<std::optional<GeoPosition>> position();

    QPointer<QObject> m_owner;
    ApiService *m_api;
    QPointer<VpnServersProvider> m_servers;
    QPointer<UserPositionNotifier> m_position;
    PreferencesStore *m_preferences;
};

} // namespace Corvane
