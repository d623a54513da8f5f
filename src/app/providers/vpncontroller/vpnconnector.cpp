#include "vpnconnector.h"

#include "core/l10n/applocalizations.h"
#include "core/platform/preferencekeys.h"
#include "core/platform/preferencesstore.h"
#include "models/vpnexceptions.h"
#include "models/wgtunnelconfig.h"
#include "providers/vpnstate.h"
#include "providers/userprofileprovider.h"
#include "providers/vpncontroller/connectionnotices.h"
#include "core/platform/clientplatform.h"
#include "providers/vpncontroller/vpnnotifiertiming.h"
#include "providers/vpncontroller/vpnsessions.h"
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

namespace Corvane {

using namespace VpnControllerHelpers;

namespace {

const QString kPermissionDenied = QStringLiteral("permission_denied");
const QString kApprovalNeeded = QStringLiteral("approval_needed");
const QString kAppLocation = QStringLiteral("app_location");

} // namespace

VpnConnector::VpnConnector(const Deps &deps)
    : m_deps(deps)
{}

QCoro::Task<ConnectOutcome> VpnConnector::run(ConnectAttempt::Generation attempt, VpnServer server, bool manual,
                                              bool remember, bool autoPicked)
{
    QPointer<VpnNotifier> self(&m_deps.vpn);
    QPointer<ApiService> api = m_deps.api;
    api->resetConnections();

    // The list may know a fresher online state, address or WireGuard flag.
    QCoro::Task<VpnServer> listing = listedServer(server);
    const VpnServer target = co_await listing;
    if (!self || !api)
        co_return ConnectOutcome::cancelled;
    if (!m_deps.attempt.isCurrent(attempt))
        co_return m_deps.attempt.endingOf(attempt);

    const UserProfile profile = co_await api->getProfile();
    if (!self)
        co_return ConnectOutcome::cancelled;
    if (!m_deps.attempt.isCurrent(attempt))
        co_return m_deps.attempt.endingOf(attempt);
    if (profile.status != AccountStatus::active) {
        if (m_deps.profile)
            m_deps.profile->invalidate();
        throw VpnNotAllowedException(notAllowedKey(profile.status));
    }

    if (manual)
        m_deps.options.setPaused(false);
    if (remember)
        m_deps.targets.saveLastServer(target, autoPicked);
    m_deps.notices.connecting(target.name);

    QCoro::Task<WireGuardResult> wireGuard = connectWithWireGuard(attempt, target);
    const WireGuardResult result = co_await wireGuard;
    if (!self)
        co_return ConnectOutcome::cancelled;
    if (!m_deps.attempt.isCurrent(attempt))
        co_return m_deps.attempt.endingOf(attempt);
    if (result.fallbackReason) {
        // This build connects over WireGuard only: no fallback to OpenVPN.
        m_deps.notices.dismiss();
        co_await m_deps.sessions.abandonFallback();
        throw ApiException(VpnNotifier::connectFailedMessage);
    }
    if (result.outcome == ConnectOutcome::connected && m_deps.preferences)
        m_deps.preferences->setBool(PreferenceKeys::vpnHasConnected, true);
    co_return result.outcome;
}

QCoro::Task<VpnServer> VpnConnector::listedServer(VpnServer server)
{
    QList<VpnServer> list;
    try {
        QCoro::Task<QList<VpnServer>> pending = withTimeout(m_deps.targets.servers(), m_deps.timing.serverListWait);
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

    QPointer<VpnNotifier> self(&m_deps.vpn);
    QPointer<IVpnService> service = m_deps.service;
    QPointer<ApiService> api = m_deps.api;
    const auto stale = [&]() -> std::optional<WireGuardResult> {
        if (!self || !service || !api)
            return WireGuardResult{ConnectOutcome::cancelled, std::nullopt};
        if (!m_deps.attempt.isCurrent(attempt))
            return WireGuardResult{m_deps.attempt.endingOf(attempt), std::nullopt};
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
            const QString tag = VpnNotifier::clientTag(m_deps.clientVersion);
            const QString id = m_deps.sessions.deviceId();
            config = co_await api->wgConnect(tag, id, ClientPlatform::deviceName(), *publicKey, server.id);
            if (const auto ended = stale()) {
                if (self)
                    m_deps.sessions.tellWireGuardClosed(server.id, *publicKey);
                co_return *ended;
            }
            m_deps.notices.setServerName(server.name);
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
        m_deps.notices.dismiss();
        std::rethrow_exception(refusal);
    }
    if (skip)
        co_return WireGuardResult::fallback(*skip);

    // Something else got a tunnel on its way up meanwhile (the system reconnecting).
    if (m_deps.attempt.inService() || snapshotOf(m_deps.state).status == VpnConnectionStatus::connecting) {
        m_deps.sessions.tellWireGuardClosed(server.id, *publicKey);
        co_return WireGuardResult{ConnectOutcome::superseded, std::nullopt};
    }

    IVpnService::WireGuardAttempt started;
    std::optional<QString> failure;
    m_deps.attempt.setInService(attempt, true);
    try {
        QCoro::Task<IVpnService::WireGuardAttempt> starting = service->connectWireGuard(server, config);
        started = co_await starting;
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] WireGuard failed:" << error.what();
        failure = VpnNotifier::skipReason(QStringLiteral("error"), QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return WireGuardResult{ConnectOutcome::cancelled, std::nullopt};
    m_deps.attempt.setInService(attempt, false);
    if (const auto ended = stale()) {
        if (started.outcome == WgConnectOutcome::failed)
            m_deps.sessions.tellWireGuardClosed(server.id, *publicKey);
        co_return *ended;
    }
    if (failure)
        co_return WireGuardResult::fallback(*failure);

    switch (started.outcome) {
    case WgConnectOutcome::connected:
        m_deps.engineSwitch.forgetWireGuardFailed();
        if (m_deps.preferences)
            m_deps.preferences->setBool(PreferenceKeys::vpnWgProven, true);
        co_return WireGuardResult{ConnectOutcome::connected, std::nullopt};
    case WgConnectOutcome::failed: {
        qDebug().noquote() << "[VPN] no WireGuard handshake, using OpenVPN";
        m_deps.sessions.tellWireGuardClosed(server.id, *publicKey);
        co_return WireGuardResult::fallback(started.error.value_or(handshakeTimeout));
    }
    case WgConnectOutcome::cancelled:
        break;
    }

    m_deps.notices.dismiss();
    const QString reason = started.error.value_or(QString());
    if (reason == kPermissionDenied) {
        // The user refused: the connect ends quietly.
        m_deps.engineSwitch.noteSkipReason(reason);
        co_return WireGuardResult{ConnectOutcome::cancelled, std::nullopt};
    }
    if (reason == kApprovalNeeded)
        throw ApiException(translated(m_deps.texts, QStringLiteral("macAllowExtension")));
    if (reason == kAppLocation)
        throw ApiException(translated(m_deps.texts, QStringLiteral("macMoveToApplications")));
    if (reason.startsWith(IVpnService::storageFailurePrefix))
        throw storageFailure(reason);
    co_return WireGuardResult{ConnectOutcome::cancelled, std::nullopt};
}

ApiException VpnConnector::storageFailure(const QString &reason) const
{
    const QString folder = reason.mid(IVpnService::storageFailurePrefix.size());
    QString message = translated(m_deps.texts, QStringLiteral("vpnSettingsNotSaved"));
    return ApiException(message.replace(QStringLiteral("{folder}"), folder));
}

} // namespace Corvane
