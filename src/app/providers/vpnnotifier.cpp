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

using namespace VpnControllerHelpers;

namespace {

const QString kVpnFallbackName = QStringLiteral("VPN");
const QString kConnectedDetail = QStringLiteral("Connected");
constexpr int kSkipDetailLength = 60;

} // namespace

VpnNotifier::VpnNotifier(Collaborators collaborators, QObject *parent, VpnNotifierTiming timing)
    : QObject(parent)
    , m_ctx{
          .owner = this,
          .api = collaborators.api,
          .service = collaborators.service,
          .system = VpnSystemCalls(std::move(collaborators.systemControl)),
          .servers = collaborators.servers,
          .position = collaborators.position,
          .profile = collaborators.profile,
          .settings = collaborators.settings,
          .preferences = collaborators.preferences,
          .texts = collaborators.texts,
          .vpnState = collaborators.vpnState,
          .timing = std::move(timing),
          .clientVersion = std::move(collaborators.clientVersion),
          .tunnelUpTask = QtFuture::makeReadyFuture(),
      }
    , m_connector(m_ctx, *this, collaborators.preferences, std::move(collaborators.randomBytes))
{
    Q_ASSERT(m_ctx.api && m_ctx.service && m_ctx.servers && m_ctx.vpnState);
    m_ctx.setBusy = [this](bool busy) { setState(busy ? State::busy : State::idle); };
    m_ctx.connector = &m_connector;
    m_ctx.targets = &m_targets;
    m_ctx.options = &m_options;
    m_ctx.engineSwitch = &m_engineSwitch;

    // The controller reads the connection only through the published state.
    m_lastStatus = m_ctx.vpn().status;
    m_tunnelWasUp = m_lastStatus == VpnConnectionStatus::connected;
    m_tunnelWasActive = m_tunnelWasUp || m_lastStatus == VpnConnectionStatus::connecting;
    QObject::connect(m_ctx.vpnState, &VpnState::vpnStatusChanged, this,
                     [this](VpnConnectionStatus status) { handleStatusChange(status); });

    m_ctx.api->setNetworkErrorHint([self = QPointer<VpnNotifier>(this)]() -> std::optional<QString> {
        return self ? self->networkErrorHint() : std::nullopt;
    });

    QTimer::singleShot(0, this, [this] { syncAndRecover(); });

    m_ctx.recovery = new VpnRecovery(m_ctx, *this, this);
    m_ctx.notices = new ConnectionNotices(
        std::move(collaborators.notifications), collaborators.haptics,
        [state = m_ctx.vpnState]() -> std::optional<QString> {
            if (!state || state->vpnStatus() != VpnConnectionStatus::connected)
                return std::nullopt;
            const QString vpnIp = state->vpnIp();
            return vpnIp.isEmpty() ? kConnectedDetail : vpnIp;
        },
        m_ctx.timing.connectedNoticeRefresh, this);
    // The user's "disconnect" answer to a notification.
    QObject::connect(m_ctx.notices, &ConnectionNotices::disconnectRequested, this, [this] { disconnect(); });
    // "Reconnect" on the drop notification: as the connect button, with its errors on show.
    QObject::connect(m_ctx.notices, &ConnectionNotices::reconnectRequested, this, &VpnNotifier::startQuickConnect);
}

VpnNotifier::~VpnNotifier()
{
    dispose();
}

VpnControlKind VpnNotifier::controlKind() const
{
    return m_ctx.system.kind();
}

void VpnNotifier::dispose()
{
    if (m_ctx.disposed)
        return;
    m_ctx.notices->detach();
    m_ctx.recovery->stop();
    if (m_ctx.vpnState)
        QObject::disconnect(m_ctx.vpnState, nullptr, this, nullptr);
    if (m_ctx.api)
        m_ctx.api->setNetworkErrorHint({});
    m_ctx.disposed = true;
}

// --- Small helpers -----------------------------------------------------------

void VpnNotifier::setState(State state, const QString &error)
{
    if (!m_ctx.disposed && m_operation.set(state, error))
        Q_EMIT stateChanged();
}

QString VpnNotifier::clientTag() const
{
    return m_ctx.clientTag();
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
    return m_ctx.recovery->networkErrorHint();
}

QCoro::Task<> VpnNotifier::enforceAccountStatus(UserProfile profile)
{
    return m_ctx.recovery->enforceAccountStatus(std::move(profile));
}

// --- Connect -----------------------------------------------------------------

QCoro::Task<ConnectOutcome> VpnNotifier::connect(VpnServer server, bool manual, bool remember, bool autoPicked)
{
    QPointer<VpnNotifier> self(this);
    // A tunnel is already on its way up (an earlier attempt, or the system
    // reconnecting): this attempt does not start.
    if (m_ctx.attempt.inService() || (m_ctx.vpn().status == VpnConnectionStatus::connecting))
        co_return ConnectOutcome::superseded;

    const ConnectAttempt::Generation attempt = m_ctx.attempt.begin();
    m_options.reportAutoConnectFailure(std::nullopt);
    if (manual)
        m_options.setAutoConnecting(false);
    m_userConnectPending = true;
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
    if (!m_ctx.attempt.isCurrent(attempt)) {
        // Whoever took over owns the state now; what this attempt met on its
        // way out concerns no one.
        const ConnectOutcome ending = m_ctx.attempt.endingOf(attempt);
        if (ending == ConnectOutcome::cancelled) {
            m_userConnectPending = false;
            if (isBusy() && m_disconnects == 0)
                setState(State::idle);
        }
        co_return ending;
    }
    if (!failure) {
        if (outcome != ConnectOutcome::connected)
            m_userConnectPending = false;
        setState(State::idle);
        co_return outcome;
    }
    setState(State::failed, message);
    if (m_userConnectPending) {
        m_userConnectPending = false;
        m_ctx.notices->haptic(Haptics::AppHaptic::failed);
    }
    std::rethrow_exception(failure);
}

// --- Disconnect --------------------------------------------------------------

QCoro::Task<> VpnNotifier::disconnect(bool userInitiated)
{
    QPointer<VpnNotifier> self(this);
    m_ctx.attempt.cancel();
    ++m_disconnects;
    const auto running = qScopeGuard([self] {
        // Queued: whoever waits resumes after this disconnect has wound up.
        if (self && --self->m_disconnects == 0)
            QMetaObject::invokeMethod(self, &VpnNotifier::disconnectsFinished, Qt::QueuedConnection);
    });
    m_ctx.notices->stopRefreshing();
    m_options.setAutoConnecting(false);
    if (userInitiated)
        m_options.reportAutoConnectFailure(std::nullopt);
    m_quietUntil = m_ctx.now().addMSecs(m_ctx.timing.requestedDropWindow.count());
    setState(State::busy);

    QPointer<IVpnService> service = m_ctx.service;
    QPointer<ApiService> api = m_ctx.api;
    std::optional<QString> failure;
    try {
        if (userInitiated)
            m_options.setPaused(true);
        // Or the operating system would bring the tunnel straight back.
        co_await m_ctx.system.disarm();
        if (!self || !service)
            co_return;

        std::optional<QString> wireGuardServerId;
        const std::optional<VpnServer> current = m_ctx.vpn().server;
        if (m_ctx.vpn().protocol == VpnProtocol::wireGuard && current)
            wireGuardServerId = current->id;

        co_await service->disconnect();
        if (!self || !service)
            co_return;
        m_ctx.notices->dismiss();

        if (m_ctx.isSignedIn()) {
            std::optional<QString> publicKey;
            if (wireGuardServerId)
                publicKey = co_await service->wireGuardPublicKey();
            if (!self || !api)
                co_return;
            try {
                if (wireGuardServerId && publicKey) {
                    QCoro::Task<> close = api->wgDisconnect(*publicKey, *wireGuardServerId,
                                                            m_ctx.timing.sessionCloseLimit);
                    co_await close;
                } else {
                    QCoro::Task<> close = api->vpnDisconnect(m_ctx.timing.sessionCloseLimit);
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

// --- Status ------------------------------------------------------------------

QCoro::Task<> VpnNotifier::handleStatusChange(VpnConnectionStatus status)
{
    if (m_ctx.disposed)
        co_return;
    QPointer<VpnNotifier> self(this);
    const VpnConnectionStatus previous = m_lastStatus;
    m_lastStatus = status;
    m_ctx.recovery->watchReconnect(status);
    if (status == VpnConnectionStatus::connected)
        m_tunnelWasUp = true;
    if (status == VpnConnectionStatus::connected || status == VpnConnectionStatus::connecting)
        m_tunnelWasActive = true;

    switch (status) {
    case VpnConnectionStatus::connected: {
        if (previous != VpnConnectionStatus::connected && m_ctx.api)
            m_ctx.api->resetConnections();
        m_options.setAutoConnecting(false);
        m_options.reportAutoConnectFailure(std::nullopt);
        if (previous != VpnConnectionStatus::connected) {
            if (!m_engineSwitch.isSwitching()
                && (m_userConnectPending || previous == VpnConnectionStatus::connecting))
                m_ctx.notices->haptic(Haptics::AppHaptic::connected);
            m_engineSwitch.switchDone();
            m_userConnectPending = false;

            auto done = std::make_shared<QPromise<void>>();
            done->start();
            m_ctx.tunnelUpTask = done->future();
            QCoro::Task<> tunnelUp = onTunnelUp();
            co_await tunnelUp;
            done->finish();
            if (!self || m_ctx.disposed)
                co_return;
            // The tunnel may have dropped while the system was being armed.
            if (m_ctx.vpn().status != VpnConnectionStatus::connected)
                co_return;
        }
        showConnected();
        break;
    }
    case VpnConnectionStatus::disconnected: {
        if (previous != VpnConnectionStatus::disconnected && m_ctx.api)
            m_ctx.api->resetConnections();
        m_ctx.notices->stopRefreshing();
        m_ctx.notices->setServerName(std::nullopt);
        const bool dropped = previous == VpnConnectionStatus::connected
            || previous == VpnConnectionStatus::connecting || previous == VpnConnectionStatus::disconnecting;
        // Only a tunnel that was up (or at least on its way) is worth a word:
        // a disconnect with nothing running, or a refused start, stays quiet.
        const bool wasUp = m_tunnelWasUp;
        const bool wasActive = m_tunnelWasActive;
        m_tunnelWasUp = false;
        m_tunnelWasActive = false;

        if (m_quietUntil && m_ctx.now() < *m_quietUntil) {
            // The drop was asked for.
            m_userConnectPending = false;
            if (dropped && wasActive)
                m_ctx.notices->disconnected();
            break;
        }

        if (previous == VpnConnectionStatus::connecting && !wasUp) {
            // A start that failed: the connect itself reports it.
            if (m_options.isAutoConnecting() && !m_ctx.attempt.inService()) {
                m_options.setAutoConnecting(false);
                m_options.reportAutoConnectFailure(VpnFailure::plain(tunnelDidNotStartMessage));
            }
        } else if (dropped && wasUp) {
            m_ctx.notices->haptic(Haptics::AppHaptic::disconnected);
        }
        if (dropped) {
            if (wasUp)
                m_ctx.notices->dropped();
            m_ctx.recovery->tunnelDropped();
        }
        break;
    }
    case VpnConnectionStatus::connecting:
    case VpnConnectionStatus::disconnecting:
        break;
    }
}

QCoro::Task<> VpnNotifier::onTunnelUp()
{
    QPointer<VpnNotifier> self(this);
    co_await m_ctx.system.tunnelCameUp();
    if (!self)
        co_return;
    co_await m_options.armIfWanted();
}

void VpnNotifier::showConnected()
{
    if (!m_ctx.service)
        return;
    QString name;
    const std::optional<QString> &noticeName = m_ctx.notices->serverName();
    if (const std::optional<VpnServer> current = m_ctx.vpn().server; current && !current->name.isEmpty())
        name = current->name;
    else if (noticeName && !noticeName->isEmpty())
        name = *noticeName;
    else if (const std::optional<VpnServer> last = lastServer(); last && !last->name.isEmpty())
        name = last->name;
    else
        name = kVpnFallbackName;
    m_ctx.notices->connected(name);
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

    if (m_ctx.system.available()) {
        co_await m_ctx.system.removeConfiguration();
        if (!self)
            co_return;
    }

    if (QPointer<IVpnService> service = m_ctx.service) {
        try {
            co_await service->forgetWireGuard();
        } catch (const std::exception &) {
        }
        if (!self)
            co_return;
    }

    if (QPointer<SettingsNotifier> settings = m_ctx.settings) {
        try {
            co_await settings->resetVpnOptions();
        } catch (const std::exception &) {
        }
        if (!self)
            co_return;
    }

    if (m_ctx.preferences) {
        for (const QString &key : PreferenceKeys::vpnSignedOut)
            m_ctx.preferences->remove(key);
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
    const std::optional<AutomaticTarget> target = co_await m_targets.automaticTarget();
    if (!self)
        co_return;
    if (!target) {
        const QList<VpnServer> list = co_await m_targets.servers();
        throw NoVpnServerException(!list.isEmpty());
    }
    QCoro::Task<ConnectOutcome> connecting = connect(target->server, true, target->remember, target->autoPicked);
    co_await connecting;
}

// --- Sync and recovery -------------------------------------------------------

QCoro::Task<> VpnNotifier::syncAndRecover()
{
    if (m_ctx.disposed)
        co_return;
    QPointer<VpnNotifier> self(this);
    const bool firstSync = !m_syncedOnce;
    m_syncedOnce = true;

    co_await m_ctx.recovery->recoverFromTunnelFailure();
    if (!self || m_ctx.disposed)
        co_return;

    QPointer<IVpnService> service = m_ctx.service;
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
        showConnected();
        co_await m_options.readOptions();
        if (!self)
            co_return;
        m_engineSwitch.upgradeToWireGuard();
        break;
    case VpnConnectionStatus::disconnected:
        m_ctx.notices->stopRefreshing();
        m_ctx.notices->dismiss();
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
    co_return co_await m_ctx.system.openSystemVpnSettings();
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
