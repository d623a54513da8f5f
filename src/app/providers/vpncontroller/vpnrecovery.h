#pragma once

#include "models/userprofile.h"
#include "models/vpnenums.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <optional>

class QTimer;

namespace Corvane {

class AppLocalizations;
class ApiService;
class ConnectAttempt;
class ConnectionNotices;
class IVpnService;
class VpnNotifier;
class VpnOptionsControl;
class VpnState;
class VpnSystemCalls;
struct VpnNotifierTiming;

// Keeps the connection honest when it goes wrong on its own: a tunnel the
// system reports as failed is stopped (on-demand off) and reported once; a
// tunnel that hangs in `connecting` is reported after a while and gives the
// network-error hint; an account that may not connect loses its tunnel and
// any attempt on its way, with one alert.
class VpnRecovery : public QObject
{
    Q_OBJECT

public:
    // What it works with; `texts` may be null.
    struct Deps
    {
        // Stops the tunnel it gives up on.
        VpnNotifier &vpn;
        ConnectAttempt &attempt;
        VpnSystemCalls &system;
        VpnOptionsControl &options;
        ConnectionNotices &notices;
        const VpnNotifierTiming &timing;
        QPointer<VpnState> state;
        QPointer<IVpnService> service;
        QPointer<AppLocalizations> texts;
        // Given the network-error hint while the tunnel hangs.
        QPointer<ApiService> api;
    };

    explicit VpnRecovery(const Deps &deps, QObject *parent = nullptr);

    // Stops a tunnel the system reports as failed; true when it did.
    QCoro::Task<bool> recoverFromTunnelFailure();
    // The tunnel went down on its own. The system may still be bringing it
    // back (on-demand): it is followed until it is up again, reports a
    // failure, or is no longer armed.
    QCoro::Task<> tunnelDropped();
    // Follows every status change of the service.
    void watchReconnect(VpnConnectionStatus status);
    // Once the tunnel has hung in `connecting` for a while: the text that
    // replaces the backend's network-error messages (also given to the HTTP
    // client, until the tunnel is out of `connecting`).
    std::optional<QString> networkErrorHint() const { return m_networkErrorHint; }
    QCoro::Task<> enforceAccountStatus(UserProfile profile);
    void stop();

private:
    void onReconnectWatchdog();
    void setNetworkErrorHint(std::optional<QString> hint);
    void followSystemReconnect();
    void stopFollowingSystem();
    QCoro::Task<> checkSystemReconnect();

    Deps m_deps;
    bool m_recovering = false;
    bool m_accountAlertShown = false;
    QTimer *m_reconnectWatchdog = nullptr;
    QTimer *m_hintDue = nullptr;
    std::optional<QString> m_networkErrorHint;
    QTimer *m_systemCheck = nullptr;
    std::optional<QDateTime> m_followingSince;
    bool m_checkingSystem = false;
};

} // namespace Corvane
