#include "engineswitch.h"

#include "core/platform/preferencesstore.h"
#include "models/vpnconnectresult.h"
#include "providers/vpnstate.h"
#include "providers/vpncontroller/connectionnotices.h"
#include "providers/vpncontroller/controllerhelpers.h"
#include "providers/vpnnotifier.h"
#include "services/apiexception.h"
#include "services/apiservice.h"
#include "services/ivpnservice.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

using namespace VpnControllerHelpers;

bool EngineSwitch::upgradeAllowed() const
{
    return !m_upgradeDone && !m_vpn.m_disposed && !m_vpn.isBusy() && m_vpn.m_service
        && m_vpn.vpn().status == VpnConnectionStatus::connected && m_vpn.vpn().protocol == VpnProtocol::openVpn
        && m_vpn.isSignedIn() && m_vpn.vpn().server.has_value();
}

QCoro::Task<> EngineSwitch::upgradeToWireGuard()
{
    // Only reachable while an OpenVPN tunnel is up; this build's engines never get there.
    if (!upgradeAllowed())
        co_return;
    QPointer<VpnNotifier> self(&m_vpn);
    QPointer<IVpnService> service = m_vpn.m_service;
    QPointer<ApiService> api = m_vpn.m_api;
    const QString currentId = m_vpn.vpn().server->id;

    const QList<VpnServer> list = co_await m_vpn.servers();
    if (!self || !service)
        co_return;
    const auto listed = std::find_if(list.cbegin(), list.cend(),
                                     [&currentId](const VpnServer &entry) { return entry.id == currentId; });
    if (listed == list.cend())
        co_return;
    const VpnServer server = *listed;
    if (!server.supportsWireGuard || !server.online || wireGuardFailedHere(service->realIp())) {
        m_upgradeDone = true;
        co_return;
    }
    const std::optional<QString> publicKey = co_await service->wireGuardPublicKey();
    if (!self || !service || !api)
        co_return;
    if (!publicKey) {
        m_upgradeDone = true;
        co_return;
    }
    if (!upgradeAllowed())
        co_return;
    m_upgradeDone = true;
    m_vpn.setState(VpnNotifier::State::busy);

    WgTunnelConfig config;
    try {
        const QString tag = m_vpn.clientTag();
        const QString id = m_vpn.m_connector.deviceId();
        config = co_await api->wgConnect(tag, id, VpnNotifier::deviceName, *publicKey, server.id);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] staying on OpenVPN:" << errorText(error);
        if (self)
            m_vpn.setState(VpnNotifier::State::idle);
        co_return;
    }
    if (!self || !service)
        co_return;
    if (m_vpn.vpn().status != VpnConnectionStatus::connected) {
        m_vpn.setState(VpnNotifier::State::idle);
        co_return;
    }

    qDebug().noquote() << "[VPN] switching the tunnel to WireGuard";
    co_await m_vpn.m_system.disarm();
    if (!self || !service)
        co_return;
    m_switching = true;
    m_vpn.m_notices->setServerName(server.name);

    std::optional<QString> fallbackReason;
    try {
        QCoro::Task<WgConnectOutcome> attempt = service->connectWireGuard(server, config, true);
        const WgConnectOutcome outcome = co_await attempt;
        if (!self || !service)
            co_return;
        switch (outcome) {
        case WgConnectOutcome::connected:
            forgetWireGuardFailed();
            break;
        case WgConnectOutcome::cancelled:
            m_switching = false;
            break;
        case WgConnectOutcome::failed:
            rememberWireGuardFailed(service->realIp());
            m_vpn.m_connector.tellWireGuardClosed(server.id, *publicKey);
            fallbackReason = service->lastWireGuardError().value_or(handshakeTimeout);
            break;
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] switch to WireGuard failed:" << error.what();
        fallbackReason = VpnNotifier::skipReason(QStringLiteral("error"), QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    if (fallbackReason) {
        co_await backToOpenVpn(server, *fallbackReason);
        if (!self)
            co_return;
    }
    m_vpn.setState(VpnNotifier::State::idle);
}

QCoro::Task<> EngineSwitch::backToOpenVpn(VpnServer server, QString skip)
{
    QPointer<VpnNotifier> self(&m_vpn);
    QPointer<IVpnService> service = m_vpn.m_service;
    QPointer<ApiService> api = m_vpn.m_api;
    // A reason noted earlier (the user refused the VPN permission) wins once.
    const QString reason = m_skipOverride.value_or(skip);
    m_skipOverride.reset();

    std::exception_ptr failure;
    try {
        api->resetConnections();
        const QString tag = m_vpn.clientTag();
        const VpnConnectResult profile = co_await api->vpnConnect(server.id, tag, reason);
        if (!self || !service)
            co_return;
        if (profile.config.isEmpty())
            throw ApiException(VpnNotifier::noProfileMessage);
        m_vpn.m_notices->setServerName(server.name);
        co_await service->connect(server, profile.config, profile.username, profile.password);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] could not go back to OpenVPN:" << errorText(error);
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    m_switching = false;
    m_vpn.m_notices->dismiss();
    co_await m_vpn.m_connector.abandonFallback();
    if (!self)
        co_return;
    m_vpn.reportAutoConnectFailure(VpnFailure::fromException(failure));
}

void EngineSwitch::rememberWireGuardFailed(const QString &ip)
{
    m_failedIp = ip;
    if (!m_vpn.m_preferences)
        return;
    const QJsonObject record{
        {QStringLiteral("ip"), ip},
        {QStringLiteral("at"), m_vpn.now().toMSecsSinceEpoch()},
        {QStringLiteral("v"), m_vpn.m_clientVersion.value_or(QString())},
    };
    m_vpn.m_preferences->setString(VpnNotifier::wgFailedNetworkKey,
                             QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
}

void EngineSwitch::forgetWireGuardFailed()
{
    if (m_vpn.m_preferences)
        m_vpn.m_preferences->remove(VpnNotifier::wgFailedNetworkKey);
}

bool EngineSwitch::wireGuardFailedHere(const QString &ip) const
{
    if (m_failedIp && *m_failedIp == ip)
        return true;
    if (!m_vpn.m_preferences)
        return false;
    const QJsonDocument document =
        QJsonDocument::fromJson(m_vpn.m_preferences->getString(VpnNotifier::wgFailedNetworkKey).value_or(QString()).toUtf8());
    if (!document.isObject())
        return false;
    const QJsonObject record = document.object();
    const QJsonValue at = record.value(QStringLiteral("at"));
    if (!at.isDouble() || at.toDouble() != double(at.toInteger()))
        return false;
    if (record.value(QStringLiteral("v")).toString() != m_vpn.m_clientVersion.value_or(QString()))
        return false;
    const qint64 age = m_vpn.now().toMSecsSinceEpoch() - at.toInteger();
    if (age < 0 || age > m_vpn.m_timing.wireGuardFailureMemory.count())
        return false;
    const QString storedIp = record.value(QStringLiteral("ip")).toString();
    return storedIp.isEmpty() || ip.isEmpty() || storedIp == ip;
}
