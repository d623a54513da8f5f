#pragma once

#include "corvaneappexport.h"
#include "services/ivpnservice.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace Corvane {

// The half of the VPN service that the user interface sees: the connection's
// fields with their getters, and setters that announce each change. The
// engine work lives in the derived service.
class CORVANE_APP_TESTS_EXPORT VpnConnectionFields : public Corvane::IVpnService
{
    Q_OBJECT

public:
    static inline const QString unavailableIp = QStringLiteral("Unavailable");

    // `now` is the clock; QDateTime::currentDateTime when unset.
    explicit VpnConnectionFields(std::function<QDateTime()> now, QObject *parent = nullptr);

    VpnConnectionStatus status() const override { return m_status; }
    std::optional<VpnServer> currentServer() const override { return m_currentServer; }
    std::optional<QDateTime> connectedSince() const override { return m_connectedSince; }
    std::chrono::milliseconds connectionDuration() const override;
    std::optional<VpnTraffic> traffic() const override { return m_traffic; }
    VpnProtocol protocol() const override { return m_protocol; }
    QString vpnIp() const override;
    QString realIp() const override { return m_realIp; }

protected:
    QDateTime now() const;

    // Every status is announced, also a repeated one; nothing once silenced.
    void setStatus(VpnConnectionStatus status);
    void setCurrentServer(std::optional<VpnServer> server);
    void setConnectedSince(std::optional<QDateTime> since);
    void setTraffic(std::optional<VpnTraffic> traffic);
    void setProtocol(VpnProtocol protocol);
    void setVpnIpFound(const QString &ip);
    void setWgAddress(const QString &address);
    void setRealIp(const QString &ip);
    // After dispose(): no status is announced any more.
    void silence() { m_silenced = true; }

    const QString &wgAddress() const { return m_wgAddress; }

private:
    std::function<QDateTime()> m_now;
    VpnConnectionStatus m_status = VpnConnectionStatus::disconnected;
    std::optional<VpnServer> m_currentServer;
    std::optional<QDateTime> m_connectedSince;
    std::optional<VpnTraffic> m_traffic;
    VpnProtocol m_protocol = VpnProtocol::openVpn;
    QString m_vpnIpFound;
    QString m_wgAddress;
    QString m_realIp;
    bool m_silenced = false;
};

} // namespace Corvane
