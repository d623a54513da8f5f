#include "engineswitch.h"

#include "core/platform/preferencekeys.h"
#include "core/platform/preferencesstore.h"
#include "models/vpnconnectresult.h"
#include "providers/vpnstate.h"
#include "providers/vpncontroller/connectionnotices.h"
#include "core/platform/clientplatform.h"
#include "providers/vpncontroller/vpnnotifiertiming.h"
#include "providers/vpncontroller/vpnsessions.h"
#include "providers/vpncontroller/vpnsystemcalls.h"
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

namespace Corvane {

using namespace VpnControllerHelpers;

EngineSwitch::EngineSwitch(Deps deps)
    : m_deps(std::move(deps))
{}

bool EngineSwitch::upgradeAllowed() const
{
    return !m_upgradeDone && !m_deps.vpn.isDisposed() && !m_deps.vpn.isBusy() && m_deps.service
        && snapshotOf(m_deps.state).status == VpnConnectionStatus::connected
        && snapshotOf(m_deps.state).protocol == VpnProtocol::openVpn && isSignedIn(m_deps.api)
        && snapshotOf(m_deps.state).server.has_value();
}

QCoro::Task<> EngineSwitch::upgradeToWireGuard()
{
    // Only reachable while an OpenVPN tunnel is up; this build's engines never get there.
    if (!upgradeAllowed())
        co_return;
    QPointer<VpnNotifier> self(&m_deps.vpn);
    QPointer<IVpnService> service = m_deps.service;
    QPointer<ApiService> api = m_deps.api;
    const QString currentId = snapshotOf(m_deps.state).server->id;

    const QList<VpnServer> list = co_await m_deps.targets.servers();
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
    m_deps.setBusy(true);

    WgTunnelConfig config;
    try {
        const QString tag = VpnNotifier::clientTag(m_deps.clientVersion);
        const QString id = m_deps.sessions.deviceId();
        config = co_await api->wgConnect(tag, id, ClientPlatform::deviceName(), *publicKey, server.id);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] staying on OpenVPN:" << errorText(error);
        if (self)
            m_deps.setBusy(false);
        co_return;
    }
    if (!self || !service)
        co_return;
    if (snapshotOf(m_deps.state).status != VpnConnectionStatus::connected) {
        m_deps.setBusy(false);
        co_return;
    }

    qDebug().noquote() << "[VPN] switching the tunnel to WireGuard";
    co_await m_deps.system.disarm();
    if (!self || !service)
        co_return;
    m_switching = true;
    m_deps.notices.setServerName(server.name);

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
            m_deps.sessions.tellWireGuardClosed(server.id, *publicKey);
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
    m_deps.setBusy(false);
}

QCoro::Task<> EngineSwitch::backToOpenVpn(VpnServer server, QString skip)
{
    QPointer<VpnNotifier> self(&m_deps.vpn);
    QPointer<IVpnService> service = m_deps.service;
    QPointer<ApiService> api = m_deps.api;
    // A reason noted earlier (the user refused the VPN permission) wins once.
    const QString reason = m_skipOverride.value_or(skip);
    m_skipOverride.reset();

    std::exception_ptr failure;
    try {
        api->resetConnections();
        const QString tag = VpnNotifier::clientTag(m_deps.clientVersion);
        const VpnConnectResult profile = co_await api->vpnConnect(server.id, tag, reason);
        if (!self || !service)
            co_return;
        if (profile.config.isEmpty())
            throw ApiException(VpnNotifier::noProfileMessage);
        m_deps.notices.setServerName(server.name);
        co_await service->connect(server, profile.config, profile.username, profile.password);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] could not go back to OpenVPN:" << errorText(error);
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    m_switching = false;
    m_deps.notices.dismiss();
    co_await m_deps.sessions.abandonFallback();
    if (!self)
        co_return;
    m_deps.options.reportAutoConnectFailure(VpnFailure::fromException(failure));
}

void EngineSwitch::rememberWireGuardFailed(const QString &ip)
{
    m_failedIp = ip;
    if (!m_deps.preferences)
        return;
    const QJsonObject record{
        {QStringLiteral("ip"), ip},
        {QStringLiteral("at"), m_deps.timing.currentTime().toMSecsSinceEpoch()},
        {QStringLiteral("v"), m_deps.clientVersion.value_or(QString())},
    };
    m_deps.preferences->setString(PreferenceKeys::vpnWgFailedNetwork,
                                  QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
}

void EngineSwitch::forgetWireGuardFailed()
{
    if (m_deps.preferences)
        m_deps.preferences->remove(PreferenceKeys::vpnWgFailedNetwork);
}

bool EngineSwitch::wireGuardFailedHere(const QString &ip) const
{
    if (m_failedIp && *m_failedIp == ip)
        return true;
    if (!m_deps.preferences)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(
        m_deps.preferences->getString(PreferenceKeys::vpnWgFailedNetwork).value_or(QString()).toUtf8());
    if (!document.isObject())
        return false;
    const QJsonObject record = document.object();
    const QJsonValue at = record.value(QStringLiteral("at"));
    if (!at.isDouble() || at.toDouble() != double(at.toInteger()))
        return false;
    if (record.value(QStringLiteral("v")).toString() != m_deps.clientVersion.value_or(QString()))
        return false;
    const qint64 age = m_deps.timing.currentTime().toMSecsSinceEpoch() - at.toInteger();
    if (age < 0 || age > m_deps.timing.wireGuardFailureMemory.count())
        return false;
    const QString storedIp = record.value(QStringLiteral("ip")).toString();
    return storedIp.isEmpty() || ip.isEmpty() || storedIp == ip;
}

} // namespace Corvane
