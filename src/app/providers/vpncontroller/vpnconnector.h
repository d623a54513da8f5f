#pragma once

#include "models/vpnserver.h"
#include "services/apiexception.h"
#include "providers/vpncontroller/connectattempt.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace Corvane {

class ApiService;
class AppLocalizations;
class ConnectionNotices;
class EngineSwitch;
class IVpnService;
class PreferencesStore;
class UserProfileProvider;
class VpnNotifier;
class VpnOptionsControl;
class VpnSessions;
class VpnState;
class VpnTargets;
struct VpnNotifierTiming;

// The way down of one connect attempt: the account check, the WireGuard
// session with the backend, the VPN service bringing the tunnel up, and one
// outcome back. After every wait it checks that its attempt is still the
// current one and stops quietly otherwise; a failure is thrown.
class VpnConnector
{
public:
    // What it works with; `profile`, `preferences` and `texts` may be null.
    struct Deps
    {
        // Only to know the controller is still there after a wait.
        VpnNotifier &vpn;
        ConnectAttempt &attempt;
        VpnTargets &targets;
        VpnOptionsControl &options;
        EngineSwitch &engineSwitch;
        VpnSessions &sessions;
        ConnectionNotices &notices;
        const VpnNotifierTiming &timing;
        // Application version and build number joined by "+"; none when unknown.
        const std::optional<QString> &clientVersion;
        QPointer<VpnState> state;
        ApiService *api = nullptr;
        QPointer<IVpnService> service;
        QPointer<UserProfileProvider> profile;
        PreferencesStore *preferences = nullptr;
        QPointer<AppLocalizations> texts;
    };

    explicit VpnConnector(const Deps &deps);

    QCoro::Task<ConnectOutcome> run(ConnectAttempt::Generation attempt, VpnServer server, bool manual, bool remember,
                                    bool autoPicked);

private:
    // The error the user sees when our folder on the host could not be written.
    ApiException storageFailure(const QString &reason) const;

    // How the WireGuard part of an attempt ended: an outcome, or a reason to
    // fall back to the other engine.
    struct WireGuardResult
    {
        ConnectOutcome outcome = ConnectOutcome::cancelled;
        std::optional<QString> fallbackReason;

        static WireGuardResult fallback(QString reason) { return {ConnectOutcome::cancelled, std::move(reason)}; }
    };

    QCoro::Task<VpnServer> listedServer(VpnServer server);
    QCoro::Task<WireGuardResult> connectWithWireGuard(ConnectAttempt::Generation attempt, VpnServer server);

    Deps m_deps;
};

} // namespace Corvane
