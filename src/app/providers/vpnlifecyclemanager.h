#pragma once

#include "corvaneappexport.h"
#include "models/vpnenums.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <chrono>

class QTimer;

namespace Corvane {

class ApiService;
class AuthNotifier;
class BrandingNotifier;
class SystemTrayService;
class UserProfileProvider;
class VpnNotifier;
class VpnState;

// Keeps the application in step with the world outside its window for the
// whole run: repairs the VPN state at start and whenever the application
// becomes active again, re-checks the account and re-fetches the branding and
// the server list every 30 seconds, binds the tray's status to the shared VPN
// status and gives the tray its connect/disconnect action.
class CORVANE_APP_TESTS_EXPORT VpnLifecycleManager : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds refreshInterval{30000};

    // `vpn` is required; the others may be null (that part of the work is skipped).
    struct Collaborators
    {
        VpnNotifier *vpn = nullptr;
        // The shared VPN status (vpnStatusProvider).
        VpnState *vpnState = nullptr;
        SystemTrayService *tray = nullptr;
        ApiService *api = nullptr;
        UserProfileProvider *profile = nullptr;
        AuthNotifier *auth = nullptr;
        BrandingNotifier *branding = nullptr;
    };

    // Starts at once (initState): the start tasks run right after the current
    // event, the timer runs, the tray follows the status.
    explicit VpnLifecycleManager(Collaborators collaborators, QObject *parent = nullptr,
                                 std::chrono::milliseconds interval = refreshInterval);
    ~VpnLifecycleManager() override;

    // Only a return to the active state does anything.
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    // Stops the timer and the listening; nothing runs afterwards.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // The tray's toggle: quick connect while disconnected (or while the status
    // is not known yet), else a user-initiated disconnect. Errors are dropped.
    QCoro::Task<> toggleVpn();

Q_SIGNALS:
    // A round of account check, branding and server refresh was started.
    void refreshStarted();

private:
    void initState();
    // The checks a start makes: the VPN state, the branding, the account.
    QCoro::Task<> startUp();
    void onTick();
    VpnConnectionStatus currentStatus() const;

    QCoro::Task<> syncAndRecover();
    QCoro::Task<> refreshServers();
    QCoro::Task<> refreshBranding();
    QCoro::Task<> checkAccountStatus();

    QPointer<VpnNotifier> m_vpn;
    QPointer<VpnState> m_vpnState;
    QPointer<SystemTrayService> m_tray;
    QPointer<ApiService> m_api;
    QPointer<UserProfileProvider> m_profile;
    QPointer<AuthNotifier> m_auth;
    QPointer<BrandingNotifier> m_branding;
    QTimer *m_timer;
    QMetaObject::Connection m_lifecycleConnection;
    bool m_disposed = false;
};

} // namespace Corvane
