#include "vpnconnector.h"

#include "core/platform/preferencekeys.h"
#include "core/platform/preferencesstore.h"
#include "models/vpnexceptions.h"
#include "models/wgtunnelconfig.h"
#include "providers/vpnstate.h"
#include "providers/userprofileprovider.h"
#include "providers/vpncontroller/connectionnotices.h"
#include "providers/vpncontroller/controllercontext.h"
#include "providers/vpncontroller/engineswitch.h"
#include "providers/vpncontroller/vpnoptionscontrol.h"
#include "providers/vpncontroller/vpntargets.h"
#include "providers/vpncontroller/controllerhelpers.h"
#include "providers/vpnnotifier.h"
#include "services/apiexception.h"
#include "services/apiservice.h"
#include "services/ivpnservice.h"
#include "services/tasktimeout.h"

#include <QDebug>
#include <QPointer>

using namespace VpnControllerHelpers;

namespace {

const QString kPermissionDenied = QStringLiteral("permission_denied");
const QString kApprovalNeeded = QStringLiteral("approval_needed");
const QString kAppLocation = QStringLiteral("app_location");

} // namespace

QCoro::Task<ConnectOutcome> VpnConnector::run(ConnectAttempt::Generation attempt, VpnServer server, bool manual,
                                               bool remember, bool autoPicked)
{
    QPointer<VpnNotifier> self(&m_vpn);
    QPointer<ApiService> api = m_ctx.api;
    api->resetConnections();

    // The list may know a fresher online state, address or WireGuard flag.
    QCoro::Task<VpnServer> listing = listedServer(server);
    const VpnServer target = co_await listing;
    if (!self || !api)
        co_return ConnectOutcome::cancelled;
    if (!m_ctx.attempt.isCurrent(attempt))
        co_return m_ctx.attempt.endingOf(attempt);

    const UserProfile profile = co_await api->getProfile();
    if (!self)
        co_return ConnectOutcome::cancelled;
    if (!m_ctx.attempt.isCurrent(attempt))
        co_return m_ctx.attempt.endingOf(attempt);
    if (profile.status != AccountStatus::active) {
        if (m_ctx.profile)
            m_ctx.profile->invalidate();
        throw VpnNotAllowedException(notAllowedKey(profile.status));
    }

    if (manual)
        m_ctx.options->setPaused(false);
    if (remember)
        m_ctx.targets->saveLastServer(target, autoPicked);
    m_ctx.notices->connecting(target.name);

    QCoro::Task<WireGuardResult> wireGuard = connectWithWireGuard(attempt, target);
    const WireGuardResult result = co_await wireGuard;
    if (!self)
        co_return ConnectOutcome::cancelled;
    if (!m_ctx.attempt.isCurrent(attempt))
        co_return m_ctx.attempt.endingOf(attempt);
    if (result.fallbackReason) {
        // This build connects over WireGuard only: no fallback to OpenVPN.
        m_ctx.notices->dismiss();
        co_await abandonFallback();
        throw ApiException(VpnNotifier::connectFailedMessage);
    }
    if (result.outcome == ConnectOutcome::connected && m_ctx.preferences)
        m_ctx.preferences->setBool(PreferenceKeys::vpnHasConnected, true);
    co_return result.outcome;
}

QCoro::Task<VpnServer> VpnConnector::listedServer(VpnServer server)
{
    QList<VpnServer> list;
    try {
        QCoro::Task<QList<VpnServer>> pending = withTimeout(m_ctx.targets->servers(), m_ctx.timing.serverListWait);
        list = co_await pending;
    } catch (const std::exception &) {
        // Not listed in time: the given server as it is.
    }
    for (const VpnServer &entry : std::as_const(list)) {
        if (entry.id == server.id)
            co_return entry;
    }
    co_return server;
}

QCoro::Task<VpnConnector::WireGuardResult> VpnConnector::connectWithWireGuard(ConnectAttempt::Generation attempt,
                                                                            VpnServer server)
{
    if (!server.supportsWireGuard)
        co_return WireGuardResult::fallback(QStringLiteral("no_wg_flag"));

    QPointer<VpnNotifier> self(&m_vpn);
    QPointer<IVpnService> service = m_ctx.service;
    QPointer<ApiService> api = m_ctx.api;
    const auto stale = [&]() -> std::optional<WireGuardResult> {
        if (!self || !service || !api)
            return WireGuardResult{ConnectOutcome::cancelled, std::nullopt};
        if (!m_ctx.attempt.isCurrent(attempt))
            return WireGuardResult{m_ctx.attempt.endingOf(attempt), std::nullopt};
        return std::nullopt;
    };

    std::optional<QString> publicKey;
    WgTunnelConfig config;
    std::optional<QString> skip;
    std::exception_ptr refusal;
    try {
        const IVpnService::WireGuardKey key = co_await service->wireGuardPublicKey();
        publicKey = key.key;
        if (const auto ended = stale())
            co_return *ended;
        if (!publicKey) {
            // The device key could not be kept: no other engine helps with that.
            const QString keyError = key.error.value_or(QString());
            if (keyError.startsWith(IVpnService::storageFailurePrefix))
                refusal = std::make_exception_ptr(storageFailure(keyError));
            else
                skip = VpnNotifier::skipReason(QStringLiteral("unsupported"), service->wireGuardUnsupportedReason());
        } else {
            const QString tag = m_ctx.clientTag();
            const QString id = deviceId();
            config = co_await api->wgConnect(tag, id, m_ctx.deviceName(), *publicKey, server.id);
            if (const auto ended = stale()) {
                if (self)
                    tellWireGuardClosed(server.id, *publicKey);
                co_return *ended;
            }
            m_ctx.notices->setServerName(server.name);
        }
    } catch (const ApiException &error) {
        const std::optional<int> status = error.statusCode();
        // A refusal, and a backend that did not answer in time: the user
        // reads what happened, not that the tunnel failed.
        if (error.isTimeout() || (status && (*status == 401 || *status == 403 || *status == 409))) {
            refusal = std::current_exception();
        } else {
            qDebug().noquote() << "[VPN] WireGuard not used:" << error.message();
            skip = status ? QStringLiteral("api_%1").arg(*status)
                          : VpnNotifier::skipReason(QStringLiteral("error"), error.message());
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] WireGuard not used:" << error.what();
        skip = VpnNotifier::skipReason(QStringLiteral("error"), QString::fromUtf8(error.what()));
    }
    if (const auto ended = stale())
        co_return *ended;
    if (refusal) {
        m_ctx.notices->dismiss();
        std::rethrow_exception(refusal);
    }
    if (skip)
        co_return WireGuardResult::fallback(*skip);

    // Something else got a tunnel on its way up meanwhile (the system reconnecting).
    if (m_ctx.attempt.inService() || m_ctx.vpn().status == VpnConnectionStatus::connecting) {
        tellWireGuardClosed(server.id, *publicKey);
        co_return WireGuardResult{ConnectOutcome::superseded, std::nullopt};
    }

    IVpnService::WireGuardAttempt started;
    std::optional<QString> failure;
    m_ctx.attempt.setInService(attempt, true);
    try {
        QCoro::Task<IVpnService::WireGuardAttempt> starting = service->connectWireGuard(server, config);
        started = co_await starting;
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] WireGuard failed:" << error.what();
        failure = VpnNotifier::skipReason(QStringLiteral("error"), QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return WireGuardResult{ConnectOutcome::cancelled, std::nullopt};
    m_ctx.attempt.setInService(attempt, false);
    if (const auto ended = stale()) {
        if (started.outcome == WgConnectOutcome::failed)
            tellWireGuardClosed(server.id, *publicKey);
        co_return *ended;
    }
    if (failure)
        co_return WireGuardResult::fallback(*failure);

    switch (started.outcome) {
    case WgConnectOutcome::connected:
        m_ctx.engineSwitch->forgetWireGuardFailed();
        if (m_ctx.preferences)
            m_ctx.preferences->setBool(PreferenceKeys::vpnWgProven, true);
        co_return WireGuardResult{ConnectOutcome::connected, std::nullopt};
    case WgConnectOutcome::failed: {
        qDebug().noquote() << "[VPN] no WireGuard handshake, using OpenVPN";
        tellWireGuardClosed(server.id, *publicKey);
        co_return WireGuardResult::fallback(started.error.value_or(handshakeTimeout));
    }
    case WgConnectOutcome::cancelled:
        break;
    }

    m_ctx.notices->dismiss();
    const QString reason = started.error.value_or(QString());
    if (reason == kPermissionDenied) {
        // The user refused: the connect ends quietly.
        m_ctx.engineSwitch->noteSkipReason(reason);
        co_return WireGuardResult{ConnectOutcome::cancelled, std::nullopt};
    }
    if (reason == kApprovalNeeded)
        throw ApiException(m_ctx.translate(QStringLiteral("macAllowExtension")));
    if (reason == kAppLocation)
        throw ApiException(m_ctx.translate(QStringLiteral("macMoveToApplications")));
    if (reason.startsWith(IVpnService::storageFailurePrefix))
        throw storageFailure(reason);
    co_return WireGuardResult{ConnectOutcome::cancelled, std::nullopt};
}

ApiException VpnConnector::storageFailure(const QString &reason) const
{
    const QString folder = reason.mid(IVpnService::storageFailurePrefix.size());
    QString message = m_ctx.translate(QStringLiteral("vpnSettingsNotSaved"));
    return ApiException(message.replace(QStringLiteral("{folder}"), folder));
}

QCoro::Task<> VpnConnector::tellWireGuardClosed(QString serverId, QString publicKey)
{
    if (!m_ctx.isSignedIn())
        co_return;
    try {
        QCoro::Task<> pending = m_ctx.api->wgDisconnect(publicKey, serverId, m_ctx.timing.sessionCloseLimit);
        co_await pending;
    } catch (const std::exception &) {
        // Best effort: the backend also expires idle sessions.
    }
}

QCoro::Task<> VpnConnector::abandonFallback()
{
    QPointer<IVpnService> service = m_ctx.service;
    if (!service)
        co_return;
    try {
        co_await service->abandonFallback();
    } catch (const std::exception &) {
    }
}
