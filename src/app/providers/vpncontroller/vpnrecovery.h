#pragma once

#include "models/userprofile.h"
#include "models/vpnenums.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <optional>

class QTimer;
class VpnNotifier;
struct VpnControllerContext;

// Keeps the connection honest when it goes wrong on its own: a tunnel the
// system reports as failed is stopped (on-demand off) and reported once; a
// tunnel that hangs in `connecting` is reported after a while and gives the
// network-error hint; an account that may not connect loses its tunnel and
// any attempt on its way, with one alert.
class VpnRecovery : public QObject
{
    Q_OBJECT

public:
    VpnRecovery(VpnControllerContext &context, VpnNotifier &vpn, QObject *parent = nullptr);

    // Stops a tunnel the system reports as failed; true when it did.
    QCoro::Task<bool> recoverFromTunnelFailure();
    // Follows every status change of the service.
    void watchReconnect(VpnConnectionStatus status);
    // While the tunnel hangs in `connecting`: the text that replaces the
    // backend's network-error messages.
    std::optional<QString> networkErrorHint() const;
    QCoro::Task<> enforceAccountStatus(UserProfile profile);
    void stop();

private:
    void onReconnectWatchdog();

    VpnControllerContext &m_ctx;
    // For its public operations only.
    VpnNotifier &m_vpn;
    bool m_recovering = false;
    bool m_accountAlertShown = false;
    std::optional<QDateTime> m_connectingSince;
    QTimer *m_reconnectWatchdog = nullptr;
};
