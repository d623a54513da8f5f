#pragma once

#include "corvaneappexport.h"
#include "models/vpnenums.h"
#include "models/vpnserver.h"
#include "models/vpnsnapshot.h"
#include "services/vpnfailure.h"

#include <QObject>
#include <QPointer>
#include <QProperty>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace Corvane {

class IVpnService;
class UserPositionNotifier;

// The only watcher of the VPN service: it publishes the connection as one
// immutable VpnSnapshot (status, server, connected-since, traffic, engine,
// addresses), plus the last auto-connect failure and the user's position.
// The controller, the screens, the tray and the lifecycle read the snapshot;
// none of them asks the VPN service for its values, and none keeps a copy:
// the snapshot and the failure are bindable, so a value derived from them in
// a binding (QProperty::setBinding) follows every change by itself.
class CORVANE_APP_TESTS_EXPORT VpnState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")
    Q_PROPERTY(Corvane::VpnEnums::VpnConnectionStatus vpnStatus READ vpnStatus NOTIFY vpnStatusChanged)
    // A VpnServer, or undefined while nothing is connected or connecting.
    Q_PROPERTY(QVariant connectedServer READ connectedServerValue NOTIFY connectedServerChanged)
    // The server's address while connected to a listed server, else the tunnel's address.
    Q_PROPERTY(QString vpnIp READ vpnIp NOTIFY vpnIpChanged)
    Q_PROPERTY(QString realIp READ realIp NOTIFY realIpChanged)
    Q_PROPERTY(Corvane::VpnEnums::VpnProtocol vpnProtocol READ vpnProtocol NOTIFY vpnProtocolChanged)
    Q_PROPERTY(bool hasAutoConnectFailure READ hasAutoConnectFailure NOTIFY autoConnectFailureChanged)
    // Localization key of the failure, or empty when its message is shown unchanged.
    Q_PROPERTY(QString autoConnectFailureKey READ autoConnectFailureKey NOTIFY autoConnectFailureChanged)
    Q_PROPERTY(QString autoConnectFailureMessage READ autoConnectFailureMessage NOTIFY autoConnectFailureChanged)
    // Absent until known; then a map with "country_code", "lat", "lon".
    Q_PROPERTY(QVariant userPosition READ userPosition NOTIFY userPositionChanged)

public:
    // `position` may be null (no position is ever known then).
    VpnState(IVpnService *service, UserPositionNotifier *position, QObject *parent = nullptr);

    // Each getter read inside a binding makes the binding depend on it.
    const VpnSnapshot &snapshot() const { return m_snapshot.value(); }
    VpnConnectionStatus vpnStatus() const { return snapshot().status; }
    // The status announced before the current one, for watchers that act on the step.
    VpnConnectionStatus previousStatus() const { return m_previousStatus; }
    std::optional<VpnServer> connectedServer() const { return snapshot().server; }
    QVariant connectedServerValue() const;
    QString vpnIp() const { return snapshot().vpnIp; }
    QString realIp() const { return snapshot().realIp; }
    VpnProtocol vpnProtocol() const { return snapshot().protocol; }
    QVariant userPosition() const;

    const std::optional<VpnFailure> &autoConnectFailure() const { return m_autoConnectFailure.value(); }
    bool hasAutoConnectFailure() const { return autoConnectFailure().has_value(); }
    QString autoConnectFailureKey() const;
    QString autoConnectFailureMessage() const;
    // Assigned by the VPN controller, its only writer; none clears it.
    void setAutoConnectFailure(std::optional<VpnFailure> failure);

Q_SIGNALS:
    // A new snapshot was published (any of its values changed).
    void snapshotChanged();
    // Emitted for every status the service reports, a repeated one included,
    // after the snapshot holds it.
    void vpnStatusChanged(Corvane::VpnEnums::VpnConnectionStatus status);
    void connectedServerChanged();
    void vpnIpChanged();
    void realIpChanged();
    void vpnProtocolChanged();
    void autoConnectFailureChanged();
    void userPositionChanged();

private:
    // Reads the service once and publishes the new snapshot; `status` is
    // announced even when it repeats.
    void publish(std::optional<VpnConnectionStatus> status = std::nullopt);
    VpnSnapshot readService() const;

    QPointer<IVpnService> m_service;
    QPointer<UserPositionNotifier> m_position;
    QProperty<VpnSnapshot> m_snapshot;
    VpnConnectionStatus m_previousStatus = VpnConnectionStatus::disconnected;
    QProperty<std::optional<VpnFailure>> m_autoConnectFailure;
    QPropertyNotifier m_snapshotNotifier;
    QPropertyNotifier m_failureNotifier;
};

} // namespace Corvane
