#pragma once

#include "models/vpnserver.h"
#include "services/apiexception.h"
#include "providers/vpncontroller/connectattempt.h"
#include "services/deviceidstore.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class PreferencesStore;
class VpnNotifier;
struct VpnControllerContext;

// The way down of one connect attempt: the account check, the WireGuard
// session with the backend, the VPN service bringing the tunnel up, and one
// outcome back. After every wait it checks that its attempt is still the
// current one and stops quietly otherwise; a failure is thrown.
class VpnConnector
{
public:
    VpnConnector(VpnControllerContext &context, VpnNotifier &vpn, PreferencesStore *preferences,
                 DeviceIdStore::ByteSource randomBytes)
        : m_ctx(context)
        , m_vpn(vpn)
        , m_deviceIds(preferences, std::move(randomBytes))
    {
    }

    QCoro::Task<ConnectOutcome> run(ConnectAttempt::Generation attempt, VpnServer server, bool manual, bool remember,
                                    bool autoPicked);
    // Tells the backend that a WireGuard session ended (best effort).
    QCoro::Task<> tellWireGuardClosed(QString serverId, QString publicKey);
    // Ends a connect that was left waiting for a fallback engine.
    QCoro::Task<> abandonFallback();
    QString deviceId() { return m_deviceIds.deviceId(); }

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

    VpnControllerContext &m_ctx;
    // Only to know the controller is still there after a wait.
    VpnNotifier &m_vpn;
    DeviceIdStore m_deviceIds;
};
