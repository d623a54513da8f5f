#include "vpnnotifier.h"

#include "core/l10n/applocalizations.h"
#include "core/platform/clientplatform.h"
#include "core/platform/preferencekeys.h"
#include "core/platform/preferencesstore.h"
#include "models/vpnexceptions.h"
#include "providers/settingsnotifier.h"
#include "providers/userpositionnotifier.h"
#include "providers/userprofileprovider.h"
#include "providers/vpnserversprovider.h"
#include "providers/vpncontroller/connectionnotices.h"
#include "providers/vpncontroller/controllerhelpers.h"
#include "providers/vpncontroller/engineswitch.h"
#include "providers/vpncontroller/vpnconnector.h"
#include "providers/vpncontroller/vpnoptionscontrol.h"
#include "providers/vpncontroller/vpnrecovery.h"
#include "providers/vpnstate.h"
#include "services/apiexception.h"
#include "services/apiservice.h"
#include "services/ivpnservice.h"
#include "services/vpnsystemcontrol.h"

#include <QCoroFuture>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

namespace Corvane {

using namespace VpnControllerHelpers;

namespace {

const QString kConnectedDetail = QStringLiteral("Connected");
constexpr int kSkipDetailLength = 60;

} // namespace

VpnNotifier::VpnNotifier(Collaborators collaborators, QObject *parent, VpnNotifierTiming timing)
    : QObject(parent)
    , m_timing(std::move(timing))
    , m_api(collaborators.api)
    , m_service(collaborators.service)
    , m_settings(collaborators.settings)
    , m_preferences(collaborators.preferences)
    , m_vpnState(collaborators.vpnState)
    , m_clientVersion(std::move(collaborators.clientVersion))
    , m_system(std::move(collaborators.systemControl))
    , m_tunnelUp(QtFuture::makeReadyFuture())
    , m_notices(new ConnectionNotices(
          std::move(collaborators.notifications), collaborators.haptics,
          [state = m_vpnState]() -> std::optional<QString> {
              if (!state || state->vpnStatus() != VpnConnectionStatus::connected)
                  return std::nullopt;
              const QString vpnIp = state->vpnIp();
              return vpnIp.isEmpty() ? kConnectedDetail : vpnIp;
          },
          m_timing.connectedNoticeRefresh, this))
    , m_targets(this, m_api, collaborators.servers, collaborators.position, m_preferences)
    , m_sessions(m_api, collaborators.service, m_preferences, std::move(collaborators.randomBytes),
                 m_timing.sessionCloseLimit)
    , m_options({
          .vpn = *this,
          .attempt = m_attempt,
          .system = m_system,
          .targets = m_targets,
          .notices = *m_notices,
          .timing = m_timing,
          .tunnelUp = m_tunnelUp,
          .state = collaborators.vpnState,
          .api = m_api,
          .service = collaborators.service,
          .settings = collaborators.settings,
          .profile = collaborators.profile,
          .preferences = m_preferences,
          .texts = collaborators.texts,
      })
    , m_engineSwitch({
          .vpn = *this,
          .system = m_system,
          .targets = m_targets,
          .sessions = m_sessions,
          .options = m_options,
          .notices = *m_notices,
          .timing = m_timing,
          .clientVersion = m_clientVersion,
          .setBusy = [this](bool busy) { setState(busy ? State::busy : State::idle); },
          .state = collaborators.vpnState,
          .api = m_api,
          .service = collaborators.service,
          .preferences = m_preferences,
      })
    , m_connector({
          .vpn = *this,
          .attempt = m_attempt,
          .targets = m_targets,
          .options = m_options,
          .engineSwitch = m_engineSwitch,
          .sessions = m_sessions,
          .notices = *m_notices,
          .timing = m_timing,
          .clientVersion = m_clientVersion,
          .state = collaborators.vpnState,
          .api = m_api,
          .service = collaborators.service,
          .profile = collaborators.profile,
          .preferences = m_preferences,
          .texts = collaborators.texts,
      })
    , m_recovery(new VpnRecovery(
          {
              .vpn = *this,
              .attempt = m_attempt,
              .system = m_system,
              .options = m_options,
              .notices = *m_notices,
              .timing = m_timing,
              .state = collaborators.vpnState,
              .service = collaborators.service,
              .texts = collaborators.texts,
              .api = collaborators.api,
          },
          this))
    , m_statusFollower({
          .vpn = *this,
          .attempt = m_attempt,
          .system = m_system,
          .targets = m_targets,
          .options = m_options,
          .engineSwitch = m_engineSwitch,
          .recovery = *m_recovery,
          .notices = *m_notices,
          .timing = m_timing,
          .tunnelUp = m_tunnelUp,
          .state = collaborators.vpnState,
          .api = m_api,
          .service = collaborators.service,
      })
{
    Q_ASSERT(m_api && m_service && collaborators.servers && m_vpnState);

    // The controller reads the connection only through the published state.
    QObject::connect(m_vpnState, &VpnState::vpnStatusChanged, this,
                     [this](VpnConnectionStatus status) { m_statusFollower.follow(status); });

    QTimer::singleShot(0, this, [this] { syncAndRecover(); });

    // The user's "disconnect" answer to a notification.
    QObject::connect(m_notices, &ConnectionNotices::disconnectRequested, this, [this] { disconnect(); });
    // "Reconnect" on the drop notification: as the connect button, with its errors on show.
    QObject::connect(m_notices, &ConnectionNotices::reconnectRequested, this, &VpnNotifier::startQuickConnect);
}

VpnNotifier::~VpnNotifier()
{
    dispose();
}

VpnControlKind VpnNotifier::controlKind() const
{
    return m_system.kind();
}

void VpnNotifier::dispose()
{
    if (m_disposed)
        return;
    m_notices->detach();
    m_recovery->stop();
    if (m_vpnState)
        QObject::disconnect(m_vpnState, nullptr, this, nullptr);
    if (m_api)
        m_api->setNetworkErrorHint({});
    m_disposed = true;
}

// --- Small helpers -----------------------------------------------------------

void VpnNotifier::setState(State state, const QString &error)
{
    if (!m_disposed && m_operation.set(state, error))
        Q_EMIT stateChanged();
}

QString VpnNotifier::clientTag() const
{
    return clientTag(m_clientVersion);
}

QString VpnNotifier::clientTag(const std::optional<QString> &clientVersion)
{
    const QString platform = ClientPlatform::name();
    if (!clientVersion || clientVersion->isEmpty())
        return platform;
    return platform + QLatin1Char('/') + *clientVersion;
}

QString VpnNotifier::skipReason(const QString &code, const std::optional<QString> &detail)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QString folded = detail.value_or(QString()).replace(whiteSpace, QStringLiteral(" ")).trimmed();
    if (folded.isEmpty())
        return code;
    return code + QLatin1Char(':') + folded.left(kSkipDetailLength);
}

std::optional<QString> VpnNotifier::networkErrorHint() const
{
    return m_recovery->networkErrorHint();
}

QCoro::Task<> VpnNotifier::enforceAccountStatus(UserProfile profile)
{
    return m_recovery->enforceAccountStatus(std::move(profile));
}

// --- Connect -----------------------------------------------------------------

QCoro::Task<ConnectOutcome> VpnNotifier::connect(VpnServer server, bool manual, bool remember, bool autoPicked)
{
    QPointer<VpnNotifier> self(this);
    // A tunnel is already on its way up (an earlier attempt, or the system
    // reconnecting): this attempt does not start.
    if (m_attempt.inService() || (snapshotOf(m_vpnState).status == VpnConnectionStatus::connecting))
        co_return ConnectOutcome::superseded;

    const ConnectAttempt::Generation attempt = m_attempt.begin(manual);
    m_options.reportAutoConnectFailure(std::nullopt);
    setState(State::busy);

    ConnectOutcome outcome = ConnectOutcome::cancelled;
    std::exception_ptr failure;
    QString message;
    try {
        QCoro::Task<ConnectOutcome> body = m_connector.run(attempt, std::move(server), manual, remember, autoPicked);
        outcome = co_await body;
    } catch (const std::exception &error) {
        failure = std::current_exception();
        message = errorText(error);
    }
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return ConnectOutcome::cancelled;
    }
    if (!m_attempt.isCurrent(attempt)) {
        // Whoever took over owns the state now; what this attempt met on its
        // way out concerns no one.
        const ConnectOutcome ending = m_attempt.endingOf(attempt);
        if (ending == ConnectOutcome::cancelled) {
            m_attempt.tunnelSettled();
            if (isBusy() && m_disconnects == 0)
                setState(State::idle);
        }
        co_return ending;
    }
    if (!failure) {
        if (outcome != ConnectOutcome::connected)
            m_attempt.tunnelSettled();
        setState(State::idle);
        co_return outcome;
    }
    setState(State::failed, message);
    if (m_attempt.awaitsTunnel()) {
        m_attempt.tunnelSettled();
        m_notices->haptic(Haptics::AppHaptic::failed);
    }
    std::rethrow_exception(failure);
}

// --- Disconnect --------------------------------------------------------------

QCoro::Task<> VpnNotifier::disconnect(bool userInitiated)
{
    QPointer<VpnNotifier> self(this);
    m_attempt.cancel();
    ++m_disconnects;
    const auto running = qScopeGuard([self] {
        // Queued: whoever waits resumes after this disconnect has wound up.
        if (self && --self->m_disconnects == 0)
            QMetaObject::invokeMethod(self, &VpnNotifier::disconnectsFinished, Qt::QueuedConnection);
    });
    m_notices->stopRefreshing();
    m_attempt.setKind(ConnectAttempt::Kind::requested);
    if (userInitiated)
        m_options.reportAutoConnectFailure(std::nullopt);
    m_statusFollower.expectDrop();
    setState(State::busy);

    QPointer<IVpnService> service = m_service;
    QPointer<ApiService> api = m_api;
    std::optional<QString> failure;
    try {
        if (userInitiated)
            m_options.setPaused(true);
        // Or the operating system would bring the tunnel straight back.
        co_await m_system.disarm();
        if (!self || !service)
            co_return;

        std::optional<QString> wireGuardServerId;
        const std::optional<VpnServer> current = snapshotOf(m_vpnState).server;
        if (snapshotOf(m_vpnState).protocol == VpnProtocol::wireGuard && current)
            wireGuardServerId = current->id;

        co_await service->disconnect();
        if (!self || !service)
            co_return;
        m_notices->dismiss();

        if (isSignedIn(m_api)) {
            std::optional<QString> publicKey;
            if (wireGuardServerId) {
                const IVpnService::WireGuardKey key = co_await service->wireGuardPublicKey();
                publicKey = key.key;
            }
            if (!self || !api)
                co_return;
            try {
                if (wireGuardServerId && publicKey) {
                    QCoro::Task<> close = api->wgDisconnect(*publicKey, *wireGuardServerId, m_timing.sessionCloseLimit);
                    co_await close;
                } else {
                    QCoro::Task<> close = api->vpnDisconnect(m_timing.sessionCloseLimit);
                    co_await close;
                }
            } catch (const std::exception &) {
                // Best effort.
            }
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (failure)
        setState(State::failed, *failure);
    else
        setState(State::idle);
}

// --- Targets -----------------------------------------------------------------

std::optional<VpnServer> VpnNotifier::lastServer() const
{
    return m_targets.lastServer();
}

std::optional<VpnServer> VpnNotifier::chosenServer() const
{
    return m_targets.chosenServer();
}

QVariant VpnNotifier::chosenServerValue() const
{
    const std::optional<VpnServer> chosen = chosenServer();
    return chosen ? QVariant::fromValue(*chosen) : QVariant();
}

QCoro::Task<> VpnNotifier::refreshServers()
{
    return m_targets.refreshServers();
}

// --- Sign-out ----------------------------------------------------------------

QCoro::Task<> VpnNotifier::clearForSignOut()
{
    QPointer<VpnNotifier> self(this);
    try {
        co_await disconnect(false);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;

    if (m_system.available()) {
        co_await m_system.removeConfiguration();
        if (!self)
            co_return;
    }

    if (QPointer<IVpnService> service = m_service) {
        try {
            co_await service->forgetWireGuard();
        } catch (const std::exception &) {
        }
        if (!self)
            co_return;
    }

    if (QPointer<SettingsNotifier> settings = m_settings) {
        try {
            co_await settings->resetVpnOptions();
        } catch (const std::exception &) {
        }
        if (!self)
            co_return;
    }

    if (m_preferences) {
        for (const QString &key : PreferenceKeys::vpnSignedOut)
            m_preferences->remove(key);
    }
}

// --- Options -------------------------------------------------------------------

QCoro::Task<VpnOptions> VpnNotifier::readOptions()
{
    return m_options.readOptions();
}

QCoro::Task<AutoConnectOutcome> VpnNotifier::setAutoConnect(bool enabled)
{
    return m_options.setAutoConnect(enabled);
}

QCoro::Task<> VpnNotifier::setKillSwitch(bool enabled)
{
    return m_options.setKillSwitch(enabled);
}

// --- Automatic connect -------------------------------------------------------

QCoro::Task<> VpnNotifier::quickConnect()
{
    QPointer<VpnNotifier> self(this);
    QCoro::Task<std::optional<AutomaticTarget>> choosing = m_targets.automaticTarget();
    const std::optional<AutomaticTarget> target = co_await choosing;
    if (!self)
        co_return;
    if (!target) {
        const QList<VpnServer> list = co_await m_targets.servers();
        throw NoVpnServerException(!list.isEmpty());
    }
    QCoro::Task<ConnectOutcome> connecting = connect(target->server, true, target->remember, target->autoPicked);
    co_await connecting;
}

QCoro::Task<> VpnNotifier::quickConnectAmong(QList<VpnServer> shown, std::optional<VpnServer> remembered)
{
    QPointer<VpnNotifier> self(this);
    QList<VpnServer> candidates = std::move(shown);
    if (candidates.isEmpty()) {
        candidates = co_await m_targets.servers();
        if (!self)
            co_return;
    }
    QCoro::Task<std::optional<AutomaticTarget>> choosing = m_targets.targetAmong(candidates, std::move(remembered));
    const std::optional<AutomaticTarget> target = co_await choosing;
    if (!self)
        co_return;
    if (!target)
        throw NoVpnServerException(!candidates.isEmpty());
    QCoro::Task<ConnectOutcome> connecting = connect(target->server, true, target->remember, target->autoPicked);
    co_await connecting;
}

// --- Sync and recovery -------------------------------------------------------

QCoro::Task<> VpnNotifier::syncAndRecover()
{
    if (m_disposed)
        co_return;
    QPointer<VpnNotifier> self(this);
    const bool firstSync = !m_syncedOnce;
    m_syncedOnce = true;

    co_await m_recovery->recoverFromTunnelFailure();
    if (!self || m_disposed)
        co_return;

    QPointer<IVpnService> service = m_service;
    std::optional<VpnConnectionStatus> status;
    try {
        status = co_await service->refreshStatus();
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] status not refreshed:" << error.what();
    }
    if (!self)
        co_return;
    if (!status) {
        // So that the next sync still counts as the first.
        if (firstSync)
            m_syncedOnce = false;
        Q_EMIT syncFinished();
        co_return;
    }

    switch (*status) {
    case VpnConnectionStatus::connected:
        m_statusFollower.showConnected();
        co_await m_options.readOptions();
        if (!self)
            co_return;
        m_engineSwitch.upgradeToWireGuard();
        break;
    case VpnConnectionStatus::disconnected:
        m_notices->stopRefreshing();
        m_notices->dismiss();
        co_await m_options.autoConnectIfWanted(firstSync);
        if (!self)
            co_return;
        break;
    case VpnConnectionStatus::connecting:
    case VpnConnectionStatus::disconnecting:
        break;
    }
    Q_EMIT syncFinished();
}

QCoro::Task<bool> VpnNotifier::openSystemVpnSettings()
{
    co_return co_await m_system.openSystemVpnSettings();
}

// --- QML entry points ----------------------------------------------------------

void VpnNotifier::startConnect(const QVariant &server, bool autoPicked)
{
    if (!server.canConvert<VpnServer>())
        return;
    [](QPointer<VpnNotifier> self, VpnServer target, bool picked) -> QCoro::Task<> {
        try {
            if (self) {
                QCoro::Task<ConnectOutcome> connecting = self->connect(target, true, true, picked);
                co_await connecting;
            }
        } catch (const std::exception &) {
            // Shown through `state` and `error`.
        }
    }(this, server.value<VpnServer>(), autoPicked);
}

void VpnNotifier::startDisconnect()
{
    disconnect();
}

void VpnNotifier::startQuickConnect()
{
    [](QPointer<VpnNotifier> self) -> QCoro::Task<> {
        try {
            if (self) {
                QCoro::Task<> connecting = self->quickConnect();
                co_await connecting;
            }
        } catch (const std::exception &error) {
            if (self)
                self->setState(State::failed, errorText(error));
        }
    }(this);
}

} // namespace Corvane
