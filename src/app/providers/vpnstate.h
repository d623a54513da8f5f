#pragma once

#include "models/vpnenums.h"
#include "models/vpnserver.h"
#include "services/vpnfailure.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class IVpnService;
class UserPositionNotifier;

// The shared VPN values the screens watch: the connection status (current
// status first, then every status the service reports), the connected
// server, the two addresses, the engine in use, the last auto-connect failure
// and the user's position. The screens never ask the VPN service or the
// backend themselves.
class VpnState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")
    Q_PROPERTY(VpnEnums::VpnConnectionStatus vpnStatus READ vpnStatus NOTIFY vpnStatusChanged)
    // A VpnServer, or undefined while nothing is connected or connecting.
    Q_PROPERTY(QVariant connectedServer READ connectedServerValue NOTIFY connectedServerChanged)
    // The server's address while connected to a listed server, else the tunnel's address.
    Q_PROPERTY(QString vpnIp READ vpnIp NOTIFY vpnIpChanged)
    Q_PROPERTY(QString realIp READ realIp NOTIFY realIpChanged)
    Q_PROPERTY(VpnEnums::VpnProtocol vpnProtocol READ vpnProtocol NOTIFY vpnProtocolChanged)
    Q_PROPERTY(bool hasAutoConnectFailure READ hasAutoConnectFailure NOTIFY autoConnectFailureChanged)
    // Localization key of the failure, or empty when its message is shown unchanged.
    Q_PROPERTY(QString autoConnectFailureKey READ autoConnectFailureKey NOTIFY autoConnectFailureChanged)
    Q_PROPERTY(QString autoConnectFailureMessage READ autoConnectFailureMessage NOTIFY autoConnectFailureChanged)
    // Absent until known; then a map with "country_code", "lat", "lon".
    Q_PROPERTY(QVariant userPosition READ userPosition NOTIFY userPositionChanged)

public:
    // `position` may be null (no position is ever known then).
    VpnState(IVpnService *service, UserPositionNotifier *position, QObject *parent = nullptr);

    VpnConnectionStatus vpnStatus() const { return m_status; }
    std::optional<VpnServer> connectedServer() const { return m_connectedServer; }
    QVariant connectedServerValue() const;
    QString vpnIp() const { return m_vpnIp; }
    QString realIp() const { return m_realIp; }
    VpnProtocol vpnProtocol() const { return m_protocol; }
    QVariant userPosition() const;

    const std::optional<VpnFailure> &autoConnectFailure() const { return m_autoConnectFailure; }
    bool hasAutoConnectFailure() const { return m_autoConnectFailure.has_value(); }
    QString autoConnectFailureKey() const;
    QString autoConnectFailureMessage() const;
    // Assigned by the VPN controller; none clears it.
    void setAutoConnectFailure(std::optional<VpnFailure> failure);

Q_SIGNALS:
    // Emitted for every status the service reports, a repeated one included.
    void vpnStatusChanged(VpnEnums::VpnConnectionStatus status);
    void connectedServerChanged();
    void vpnIpChanged();
    void realIpChanged();
    void vpnProtocolChanged();
    void autoConnectFailureChanged();
    void userPositionChanged();

private:
    void onStatus(VpnConnectionStatus status);
    // Reads the connection's values again and announces those that changed.
    void refreshConnection();
    void refreshRealIp();

    QPointer<IVpnService> m_service;
    QPointer<UserPositionNotifier> m_position;
    VpnConnectionStatus m_status = VpnConnectionStatus::disconnected;
    std::optional<VpnServer> m_connectedServer;
    QString m_vpnIp;
    QString m_realIp;
    VpnProtocol m_protocol = VpnProtocol::openVpn;
    std::optional<VpnFailure> m_autoConnectFailure;
};
