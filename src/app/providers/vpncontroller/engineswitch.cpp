#include "engineswitch.h"

#include "core/platform/preferencekeys.h"
#include "core/platform/preferencesstore.h"
#include "models/vpnconnectresult.h"
#include "providers/vpnstate.h"
#include "providers/vpncontroller/connectionnotices.h"
#include "providers/vpncontroller/controllercontext.h"
#include "providers/vpncontroller/vpnoptionscontrol.h"
#include "providers/vpncontroller/vpntargets.h"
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
    return !m_upgradeDone && !m_ctx.disposed && !m_vpn.isBusy() && m_ctx.service
        && m_ctx.vpn().status == VpnConnectionStatus::connected && m_ctx.vpn().protocol == VpnProtocol::openVpn
        && m_ctx.isSignedIn() && m_ctx.vpn().server.has_value();
}

QCoro::Task<> EngineSwitch::upgradeToWireGuard()
{
    // Only reachable while an OpenVPN tunnel is up; this build's engines never get there.
    if (!upgradeAllowed())
        co_return;
    QPointer<VpnNotifier> self(&m_vpn);
    QPointer<IVpnService> service = m_ctx.service;
    QPointer<ApiService> api = m_ctx.api;
    const QString currentId = m_ctx.vpn().server->id;

    const QList<VpnServer> list = co_await m_ctx.targets->servers();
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
    const IVpnService::WireGuardKey key = co_await service->wireGuardPublicKey();
    const std::optional<QString> &publicKey = key.key;
    if (!self || !service || !api)
        co_return;
    if (!publicKey) {
        m_upgradeDone = true;
        co_return;
    }
    if (!upgradeAllowed())
        co_return;
    m_upgradeDone = true;
    m_ctx.setBusy(true);

    WgTunnelConfig config;
    try {
        const QString tag = m_ctx.clientTag();
        const QString id = m_ctx.connector->deviceId();
        config = co_await api->wgConnect(tag, id, m_ctx.deviceName(), *publicKey, server.id);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] staying on OpenVPN:" << errorText(error);
        if (self)
            m_ctx.setBusy(false);
        co_return;
    }
    if (!self || !service)
        co_return;
    if (m_ctx.vpn().status != VpnConnectionStatus::connected) {
        m_ctx.setBusy(false);
        co_return;
    }

    qDebug().noquote() << "[VPN] switching the tunnel to WireGuard";
    co_await m_ctx.system.disarm();
    if (!self || !service)
        co_return;
    m_switching = true;
    m_ctx.notices->setServerName(server.name);

    std::optional<QString> fallbackReason;
    try {
        QCoro::Task<IVpnService::WireGuardAttempt> attempt = service->connectWireGuard(server, config, true);
        const IVpnService::WireGuardAttempt ended = co_await attempt;
        if (!self || !service)
            co_return;
        switch (ended.outcome) {
        case WgConnectOutcome::connected:
            forgetWireGuardFailed();
            break;
        case WgConnectOutcome::cancelled:
            m_switching = false;
            break;
        case WgConnectOutcome::failed:
            rememberWireGuardFailed(service->realIp());
            m_ctx.connector->tellWireGuardClosed(server.id, *publicKey);
            fallbackReason = ended.error.value_or(handshakeTimeout);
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
    m_ctx.setBusy(false);
}

QCoro::Task<> EngineSwitch::backToOpenVpn(VpnServer server, QString skip)
{
    QPointer<VpnNotifier> self(&m_vpn);
    QPointer<IVpnService> service = m_ctx.service;
    QPointer<ApiService> api = m_ctx.api;
    // A reason noted earlier (the user refused the VPN permission) wins once.
    const QString reason = m_skipOverride.value_or(skip);
    m_skipOverride.reset();

    std::exception_ptr failure;
    try {
        api->resetConnections();
        const QString tag = m_ctx.clientTag();
        const VpnConnectResult profile = co_await api->vpnConnect(server.id, tag, reason);
        if (!self || !service)
            co_return;
        if (profile.config.isEmpty())
            throw ApiException(VpnNotifier::noProfileMessage);
        m_ctx.notices->setServerName(server.name);
        co_await service->connect(server, profile.config, profile.username, profile.password);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] could not go back to OpenVPN:" << errorText(error);
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    m_switching = false;
    m_ctx.notices->dismiss();
    co_await m_ctx.connector->abandonFallback();
    if (!self)
        co_return;
    m_ctx.options->reportAutoConnectFailure(VpnFailure::fromException(failure));
}

void EngineSwitch::rememberWireGuardFailed(const QString &ip)
{
    m_failedIp = ip;
    if (!m_ctx.preferences)
        return;
    const QJsonObject record{
        {QStringLiteral("ip"), ip},
        {QStringLiteral("at"), m_ctx.now().toMSecsSinceEpoch()},
        {QStringLiteral("v"), m_ctx.clientVersion.value_or(QString())},
    };
    m_ctx.preferences->setString(PreferenceKeys::vpnWgFailedNetwork,
                             QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
}

void EngineSwitch::forgetWireGuardFailed()
{
    if (m_ctx.preferences)
        m_ctx.preferences->remove(PreferenceKeys::vpnWgFailedNetwork);
}

bool EngineSwitch::wireGuardFailedHere(const QString &ip) const
{
    if (m_failedIp && *m_failedIp == ip)
        return true;
    if (!m_ctx.preferences)
        return false;
    const QJsonDocument document =
        QJsonDocument::fromJson(m_ctx.preferences->getString(PreferenceKeys::vpnWgFailedNetwork).value_or(QString()).toUtf8());
    if (!document.isObject())
        return false;
    const QJsonObject record = document.object();
    const QJsonValue at = record.value(QStringLiteral("at"));
    if (!at.isDouble() || at.toDouble() != double(at.toInteger()))
        return false;
    if (record.value(QStringLiteral("v")).toString() != m_ctx.clientVersion.value_or(QString()))
        return false;
    const qint64 age = m_ctx.now().toMSecsSinceEpoch() - at.toInteger();
    if (age < 0 || age > m_ctx.timing.wireGuardFailureMemory.count())
        return false;
    const QString storedIp = record.value(QStringLiteral("ip")).toString();
    return storedIp.isEmpty() || ip.isEmpty() || storedIp == ip;
}
