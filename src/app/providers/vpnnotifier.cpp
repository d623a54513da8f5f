#include "vpnnotifier.h"

#include "core/geo/geo.h"
#include "core/l10n/applocalizations.h"
#include "core/platform/preferencesstore.h"
#include "models/vpnexceptions.h"
#include "providers/settingsnotifier.h"
#include "providers/userpositionnotifier.h"
#include "providers/userprofileprovider.h"
#include "providers/vpnserversprovider.h"
#include "providers/vpnstate.h"
#include "services/apiexception.h"
#include "services/apiservice.h"
#include "services/ivpnservice.h"
#include "services/tasktimeout.h"
#include "services/vpnnotificationsink.h"
#include "services/vpnsystemcontrol.h"

#include <QCoroFuture>
#include <algorithm>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

namespace {

const QString kVpnFallbackName = QStringLiteral("VPN");
const QString kConnectedDetail = QStringLiteral("Connected");
const QString kHandshakeTimeout = QStringLiteral("handshake_timeout");
const QString kPermissionDenied = QStringLiteral("permission_denied");
const QString kApprovalNeeded = QStringLiteral("approval_needed");
const QString kAppLocation = QStringLiteral("app_location");
const QString kCouldNotReconnect = QStringLiteral("vpnCouldNotReconnect");
const QString kReconnectStopped = QStringLiteral("vpnReconnectStopped");
constexpr int kSkipDetailLength = 60;

QString notAllowedKey(AccountStatus status)
{
    switch (status) {
    case AccountStatus::suspended:
        return QStringLiteral("accountSuspendedMessage");
    case AccountStatus::expired:
        return QStringLiteral("accountExpiredMessage");
    case AccountStatus::active:
    case AccountStatus::unknown:
        break;
    }
    return QStringLiteral("accountInactiveMessage");
}

QString errorText(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&error))
        return api->message();
    return QString::fromUtf8(error.what());
}

bool isUp(VpnConnectionStatus status)
{
    return status == VpnConnectionStatus::connected || status == VpnConnectionStatus::connecting;
}

} // namespace

VpnNotifier::VpnNotifier(Collaborators collaborators, QObject *parent, VpnNotifierTiming timing)
    : QObject(parent)
    , m_api(collaborators.api)
    , m_service(collaborators.service)
    , m_systemControl(std::move(collaborators.systemControl))
    , m_servers(collaborators.servers)
    , m_position(collaborators.position)
    , m_profile(collaborators.profile)
    , m_settings(collaborators.settings)
    , m_preferences(collaborators.preferences)
    , m_notifications(std::move(collaborators.notifications))
    , m_haptics(collaborators.haptics)
    , m_texts(collaborators.texts)
    , m_vpnState(collaborators.vpnState)
    , m_timing(std::move(timing))
    , m_deviceIds(collaborators.preferences, std::move(collaborators.randomBytes))
    , m_clientVersion(std::move(collaborators.clientVersion))
    , m_tunnelUpTask(QtFuture::makeReadyFuture())
{
    Q_ASSERT(m_api && m_service && m_servers);

    m_lastStatus = m_service->status();
    QObject::connect(m_service, &IVpnService::statusChanged, this,
                     [this](VpnConnectionStatus status) { handleStatusChange(status); });

    m_api->setNetworkErrorHint([self = QPointer<VpnNotifier>(this)]() -> std::optional<QString> {
        return self ? self->networkErrorHint() : std::nullopt;
    });

    QTimer::singleShot(0, this, [this] { syncAndRecover(); });

    // The user's "disconnect" answer to a notification.
    if (m_notifications) {
        m_notifications->setDisconnectAction([self = QPointer<VpnNotifier>(this)] {
            if (self)
                self->disconnect();
        });
    }
}

VpnNotifier::~VpnNotifier()
{
    dispose();
}

void VpnNotifier::dispose()
{
    if (m_disposed)
        return;
    stopNotifGuard();
    delete m_reconnectWatchdog;
    m_reconnectWatchdog = nullptr;
    if (m_service)
        QObject::disconnect(m_service, nullptr, this, nullptr);
    if (m_api)
        m_api->setNetworkErrorHint({});
    if (m_notifications)
        m_notifications->setDisconnectAction({});
    m_disposed = true;
}

// --- Small helpers -----------------------------------------------------------

QDateTime VpnNotifier::now() const
{
    return m_timing.now ? m_timing.now() : QDateTime::currentDateTime();
}

void VpnNotifier::setState(State state, const QString &error)
{
    if (m_disposed || (state == m_state && error == m_error))
        return;
    m_state = state;
    m_error = error;
    Q_EMIT stateChanged();
}

bool VpnNotifier::isSignedIn() const
{
    return m_api && m_api->isLoggedIn();
}

QString VpnNotifier::translate(const QString &key) const
{
    return m_texts ? m_texts->translate(key) : key;
}

QString VpnNotifier::brandName() const
{
    return m_texts ? m_texts->brandName() : AppLocalizations::defaultBrandName;
}

void VpnNotifier::fireHaptic(Haptics::AppHaptic kind) const
{
    if (m_haptics)
        m_haptics->fire(kind);
}

bool VpnNotifier::preferenceFlag(const QString &key) const
{
    return m_preferences && m_preferences->getBool(key).value_or(false);
}

QString VpnNotifier::clientTag() const
{
    return clientTag(m_clientVersion);
}

QString VpnNotifier::clientTag(const std::optional<QString> &clientVersion)
{
    if (!clientVersion || clientVersion->isEmpty())
        return clientPlatform;
    return clientPlatform + QLatin1Char('/') + *clientVersion;
}

QString VpnNotifier::skipReason(const QString &code, const std::optional<QString> &detail)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QString folded = detail.value_or(QString()).replace(whiteSpace, QStringLiteral(" ")).trimmed();
    if (folded.isEmpty())
        return code;
    return code + QLatin1Char(':') + folded.left(kSkipDetailLength);
}

bool VpnNotifier::sameServers(const QList<VpnServer> &a, const QList<VpnServer> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const VpnServer &x = a[i];
        const VpnServer &y = b[i];
        if (x.id != y.id || x.online != y.online || x.name != y.name || x.city != y.city
            || x.countryCode != y.countryCode || x.ip != y.ip || x.lat != y.lat || x.lon != y.lon)
            return false;
    }
    return true;
}

QString VpnNotifier::deviceId()
{
    return m_deviceIds.deviceId();
}

std::optional<QString> VpnNotifier::networkErrorHint() const
{
    if (!m_connectingSince)
        return std::nullopt;
    if (m_connectingSince->msecsTo(now()) < m_timing.reconnectHintAfter.count())
        return std::nullopt;
    return translate(kCouldNotReconnect);
}

// --- System calls ------------------------------------------------------------

template<typename T>
QCoro::Task<std::optional<T>> VpnNotifier::system(SerialTaskQueue::Job<T> job)
{
    std::optional<T> result;
    try {
        QCoro::Task<T> pending = m_systemQueue.run<T>(std::move(job));
        T value = co_await pending;
        result = std::move(value);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] system VPN call failed:" << error.what();
    }
    co_return result;
}

QCoro::Task<bool> VpnNotifier::systemVoid(SerialTaskQueue::Job<void> job)
{
    bool done = false;
    try {
        QCoro::Task<> pending = m_systemQueue.run<void>(std::move(job));
        co_await pending;
        done = true;
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] system VPN call failed:" << error.what();
    }
    co_return done;
}

QCoro::Task<std::optional<VpnSystemState>> VpnNotifier::systemReadState()
{
    const std::shared_ptr<VpnSystemControl> control = m_systemControl;
    if (!control)
        co_return std::nullopt;
    SerialTaskQueue::Job<VpnSystemState> job = [control] { return control->readState(); };
    QCoro::Task<std::optional<VpnSystemState>> pending = system<VpnSystemState>(std::move(job));
    std::optional<VpnSystemState> state = co_await pending;
    co_return state;
}

QCoro::Task<> VpnNotifier::systemArm()
{
    const std::shared_ptr<VpnSystemControl> control = m_systemControl;
    if (!control)
        co_return;
    SerialTaskQueue::Job<VpnSystemState> job = [control] { return control->armAutoConnect(); };
    QCoro::Task<std::optional<VpnSystemState>> pending = system<VpnSystemState>(std::move(job));
    co_await pending;
}

QCoro::Task<> VpnNotifier::systemDisarm()
{
    const std::shared_ptr<VpnSystemControl> control = m_systemControl;
    if (!control)
        co_return;
    SerialTaskQueue::Job<VpnSystemState> job = [control] { return control->disarmAutoConnect(); };
    QCoro::Task<std::optional<VpnSystemState>> pending = system<VpnSystemState>(std::move(job));
    co_await pending;
}

// --- Connect -----------------------------------------------------------------

QCoro::Task<> VpnNotifier::connect(VpnServer server, bool manual, bool remember, bool autoPicked)
{
    QPointer<VpnNotifier> self(this);
    reportAutoConnectFailure(std::nullopt);
    if (manual)
        m_autoConnecting = false;
    m_userConnectPending = true;
    setState(State::busy);

    std::exception_ptr failure;
    QString message;
    try {
        QCoro::Task<> body = connectBody(std::move(server), manual, remember, autoPicked);
        co_await body;
    } catch (const std::exception &error) {
        failure = std::current_exception();
        message = errorText(error);
    }
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (!failure) {
        setState(State::idle);
        co_return;
    }
    setState(State::failed, message);
    if (m_userConnectPending) {
        m_userConnectPending = false;
        fireHaptic(Haptics::AppHaptic::failed);
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> VpnNotifier::connectBody(VpnServer server, bool manual, bool remember, bool autoPicked)
{
    QPointer<VpnNotifier> self(this);
    QPointer<ApiService> api = m_api;
    api->resetConnections();

    // The list may know a fresher online state, address or WireGuard flag.
    QCoro::Task<VpnServer> listing = listedServer(server);
    const VpnServer target = co_await listing;
    if (!self || !api)
        co_return;

    const UserProfile profile = co_await api->getProfile();
    if (!self)
        co_return;
    if (profile.status != AccountStatus::active) {
        if (m_profile)
            m_profile->invalidate();
        throw VpnNotAllowedException(notAllowedKey(profile.status));
    }

    if (manual)
        setPaused(false);
    if (remember)
        saveLastServer(target, autoPicked);
    if (m_notifications)
        m_notifications->showConnecting(target.name);

    QCoro::Task<std::optional<QString>> attempt = connectWithWireGuard(target);
    const std::optional<QString> skip = co_await attempt;
    if (!self)
        co_return;
    if (skip) {
        // This build connects over WireGuard only: no fallback to OpenVPN.
        if (m_notifications)
            m_notifications->dismiss();
        co_await abandonFallback();
        throw ApiException(connectFailedMessage);
    }
    if (m_preferences)
        m_preferences->setBool(hasConnectedKey, true);
}

QCoro::Task<VpnServer> VpnNotifier::listedServer(VpnServer server)
{
    QList<VpnServer> list;
    try {
        QCoro::Task<QList<VpnServer>> pending = withTimeout(servers(), m_timing.serverListWait);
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

QCoro::Task<std::optional<QString>> VpnNotifier::connectWithWireGuard(VpnServer server)
{
    if (!server.supportsWireGuard)
        co_return QStringLiteral("no_wg_flag");

    QPointer<VpnNotifier> self(this);
    QPointer<IVpnService> service = m_service;
    QPointer<ApiService> api = m_api;

    std::optional<QString> publicKey;
    WgTunnelConfig config;
    std::optional<QString> skip;
    std::exception_ptr refusal;
    try {
        publicKey = co_await service->wireGuardPublicKey();
        if (!self || !service || !api)
            co_return std::nullopt;
        if (!publicKey) {
            skip = skipReason(QStringLiteral("unsupported"), service->wireGuardUnsupportedReason());
        } else {
            const QString tag = clientTag();
            const QString id = deviceId();
            config = co_await api->wgConnect(tag, id, deviceName, *publicKey, server.id);
            if (!self)
                co_return std::nullopt;
            m_notifServerName = server.name;
        }
    } catch (const ApiException &error) {
        const std::optional<int> status = error.statusCode();
        if (status && (*status == 401 || *status == 403 || *status == 409)) {
            refusal = std::current_exception();
        } else {
            qDebug().noquote() << "[VPN] WireGuard not used:" << error.message();
            skip = status ? QStringLiteral("api_%1").arg(*status)
                          : skipReason(QStringLiteral("error"), error.message());
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] WireGuard not used:" << error.what();
        skip = skipReason(QStringLiteral("error"), QString::fromUtf8(error.what()));
    }
    if (refusal) {
        if (self && m_notifications)
            m_notifications->dismiss();
        std::rethrow_exception(refusal);
    }
    if (skip)
        co_return skip;

    WgConnectOutcome outcome = WgConnectOutcome::failed;
    std::optional<QString> failure;
    try {
        QCoro::Task<WgConnectOutcome> attempt = service->connectWireGuard(server, config);
        outcome = co_await attempt;
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] WireGuard failed:" << error.what();
        failure = skipReason(QStringLiteral("error"), QString::fromUtf8(error.what()));
    }
    if (failure)
        co_return failure;
    if (!self || !service)
        co_return std::nullopt;

    switch (outcome) {
    case WgConnectOutcome::connected:
        forgetWireGuardFailed();
        if (m_preferences)
            m_preferences->setBool(wgProvenKey, true);
        co_return std::nullopt;
    case WgConnectOutcome::failed: {
        qDebug().noquote() << "[VPN] no WireGuard handshake, using OpenVPN";
        tellWireGuardClosed(server.id, *publicKey);
        const std::optional<QString> reason = service->lastWireGuardError();
        co_return reason.value_or(kHandshakeTimeout);
    }
    case WgConnectOutcome::cancelled:
        break;
    }

    if (m_notifications)
        m_notifications->dismiss();
    const QString reason = service->lastWireGuardError().value_or(QString());
    if (reason == kPermissionDenied) {
        // The user refused: the connect ends quietly.
        m_wgSkipOverride = reason;
        co_return std::nullopt;
    }
    if (reason == kApprovalNeeded)
        throw ApiException(translate(QStringLiteral("macAllowExtension")));
    if (reason == kAppLocation)
        throw ApiException(translate(QStringLiteral("macMoveToApplications")));
    co_return std::nullopt;
}

QCoro::Task<> VpnNotifier::tellWireGuardClosed(QString serverId, QString publicKey)
{
    if (!isSignedIn())
        co_return;
    try {
        QCoro::Task<> pending = withTimeout(m_api->wgDisconnect(publicKey, serverId), m_timing.sessionCloseLimit);
        co_await pending;
    } catch (const std::exception &) {
        // Best effort: the backend also expires idle sessions.
    }
}

QCoro::Task<> VpnNotifier::abandonFallback()
{
    QPointer<IVpnService> service = m_service;
    if (!service)
        co_return;
    try {
        co_await service->abandonFallback();
    } catch (const std::exception &) {
    }
}

void VpnNotifier::saveLastServer(const VpnServer &server, bool autoPicked)
{
    if (!m_preferences)
        return;
    m_preferences->setString(lastServerKey,
                             QString::fromUtf8(QJsonDocument(server.toJson()).toJson(QJsonDocument::Compact)));
    if (autoPicked)
        m_preferences->setBool(lastServerAutoKey, true);
    else
        m_preferences->remove(lastServerAutoKey);
}

// --- Disconnect --------------------------------------------------------------

QCoro::Task<> VpnNotifier::disconnect(bool userInitiated)
{
    QPointer<VpnNotifier> self(this);
    stopNotifGuard();
    m_autoConnecting = false;
    if (userInitiated)
        reportAutoConnectFailure(std::nullopt);
    m_quietUntil = now().addMSecs(m_timing.requestedDropWindow.count());
    setState(State::busy);

    QPointer<IVpnService> service = m_service;
    QPointer<ApiService> api = m_api;
    std::optional<QString> failure;
    try {
        if (userInitiated)
            setPaused(true);
        // Or the operating system would bring the tunnel straight back.
        co_await systemDisarm();
        if (!self || !service)
            co_return;

        std::optional<QString> wireGuardServerId;
        const std::optional<VpnServer> current = service->currentServer();
        if (service->protocol() == VpnProtocol::wireGuard && current)
            wireGuardServerId = current->id;

        co_await service->disconnect();
        if (!self || !service)
            co_return;
        if (m_notifications)
            m_notifications->dismiss();

        if (isSignedIn()) {
            std::optional<QString> publicKey;
            if (wireGuardServerId)
                publicKey = co_await service->wireGuardPublicKey();
            if (!self || !api)
                co_return;
            try {
                if (wireGuardServerId && publicKey) {
                    QCoro::Task<> close = withTimeout(api->wgDisconnect(*publicKey, *wireGuardServerId),
                                                      m_timing.sessionCloseLimit);
                    co_await close;
                } else {
                    QCoro::Task<> close = withTimeout(api->vpnDisconnect(), m_timing.sessionCloseLimit);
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
    if (m_disposed)
        co_return;
    QPointer<VpnNotifier> self(this);
    const VpnConnectionStatus previous = m_lastStatus;
    m_lastStatus = status;
    watchReconnect(status);

    switch (status) {
    case VpnConnectionStatus::connected: {
        if (previous != VpnConnectionStatus::connected && m_api)
            m_api->resetConnections();
        m_autoConnecting = false;
        reportAutoConnectFailure(std::nullopt);
        if (previous != VpnConnectionStatus::connected) {
            if (!m_switchingEngines && (m_userConnectPending || previous == VpnConnectionStatus::connecting))
                fireHaptic(Haptics::AppHaptic::connected);
            m_switchingEngines = false;
            m_userConnectPending = false;

            auto done = std::make_shared<QPromise<void>>();
            done->start();
            m_tunnelUpTask = done->future();
            QCoro::Task<> tunnelUp = onTunnelUp();
            co_await tunnelUp;
            done->finish();
            if (!self || m_disposed)
                co_return;
        }
        showConnected();
        break;
    }
    case VpnConnectionStatus::disconnected: {
        if (previous != VpnConnectionStatus::disconnected && m_api)
            m_api->resetConnections();
        stopNotifGuard();
        m_notifServerName.reset();
        const bool dropped = previous == VpnConnectionStatus::connected
            || previous == VpnConnectionStatus::connecting || previous == VpnConnectionStatus::disconnecting;

        if (m_quietUntil && now() < *m_quietUntil) {
            // The drop was asked for.
            m_userConnectPending = false;
            if (dropped) {
                fireHaptic(Haptics::AppHaptic::disconnected);
                if (m_notifications)
                    m_notifications->showDisconnected();
            }
            break;
        }

        if (previous == VpnConnectionStatus::connecting) {
            if (m_userConnectPending)
                fireHaptic(Haptics::AppHaptic::failed);
            if (m_autoConnecting) {
                m_autoConnecting = false;
                reportAutoConnectFailure(VpnFailure::plain(tunnelDidNotStartMessage));
            }
        } else if (dropped) {
            fireHaptic(Haptics::AppHaptic::disconnected);
        }
        m_userConnectPending = false;

        if (dropped) {
            if (m_notifications) {
                m_notifications->dismiss();
                m_notifications->showVpnDisconnected();
            }
            recoverFromTunnelFailure();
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
    const std::shared_ptr<VpnSystemControl> control = m_systemControl;
    if (control) {
        SerialTaskQueue::Job<void> job = [control] { return control->tunnelCameUp(); };
        QCoro::Task<bool> pending = systemVoid(std::move(job));
        co_await pending;
    }
    if (!self)
        co_return;
    co_await armIfWanted();
}

void VpnNotifier::showConnected()
{
    if (!m_service)
        return;
    QString name;
    if (const std::optional<VpnServer> current = m_service->currentServer(); current && !current->name.isEmpty())
        name = current->name;
    else if (m_notifServerName && !m_notifServerName->isEmpty())
        name = *m_notifServerName;
    else if (const std::optional<VpnServer> last = lastServer(); last && !last->name.isEmpty())
        name = last->name;
    else
        name = kVpnFallbackName;
    const QString vpnIp = m_service->vpnIp();
    if (m_notifications)
        m_notifications->showConnected(name, vpnIp.isEmpty() ? kConnectedDetail : vpnIp);
    startNotifGuard(name);
}

void VpnNotifier::startNotifGuard(const QString &name)
{
    // Posted again and again, so it stays up even when the user dismisses it.
    m_notifServerName = name;
    if (!m_notifGuardTimer) {
        m_notifGuardTimer = new QTimer(this);
        QObject::connect(m_notifGuardTimer, &QTimer::timeout, this, [this] {
            if (!m_service || m_service->status() != VpnConnectionStatus::connected || !m_notifications)
                return;
            const QString vpnIp = m_service->vpnIp();
            m_notifications->showConnected(m_notifServerName.value_or(kVpnFallbackName),
                                           vpnIp.isEmpty() ? kConnectedDetail : vpnIp);
        });
    }
    m_notifGuardTimer->start(int(m_timing.connectedNoticeRefresh.count()));
}

void VpnNotifier::stopNotifGuard()
{
    if (m_notifGuardTimer)
        m_notifGuardTimer->stop();
}

// --- Targets -----------------------------------------------------------------

std::optional<VpnServer> VpnNotifier::lastServer() const
{
    if (!m_preferences)
        return std::nullopt;
    const QString text = m_preferences->getString(lastServerKey).value_or(QString());
    if (text.isEmpty())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return VpnServer::fromJson(document.object());
}

std::optional<VpnServer> VpnNotifier::chosenServer() const
{
    if (preferenceFlag(lastServerAutoKey))
        return std::nullopt;
    return lastServer();
}

QVariant VpnNotifier::chosenServerValue() const
{
    const std::optional<VpnServer> chosen = chosenServer();
    return chosen ? QVariant::fromValue(*chosen) : QVariant();
}

QCoro::Task<QList<VpnServer>> VpnNotifier::servers()
{
    // The provider holds the refreshed list once refreshServers() set one.
    QPointer<VpnServersProvider> provider = m_servers;
    QList<VpnServer> list;
    if (!provider)
        co_return list;
    try {
        list = co_await provider->vpnServers();
    } catch (const std::exception &) {
        list.clear();
    }
    co_return list;
}

QCoro::Task<std::optional<VpnServer>> VpnNotifier::defaultServer()
{
    QPointer<VpnNotifier> self(this);
    std::optional<VpnServer> nearest;
    try {
        const QList<VpnServer> list = co_await servers();
        if (!self || list.isEmpty())
            co_return std::nullopt;
        std::optional<GeoPosition> position;
        QPointer<UserPositionNotifier> locator = m_position;
        if (locator)
            position = co_await locator->resolve();
        nearest = pickNearestServer(list, position);
    } catch (const std::exception &) {
        nearest.reset();
    }
    co_return nearest;
}

QCoro::Task<std::optional<VpnNotifier::AutomaticTarget>> VpnNotifier::automaticTarget()
{
    QPointer<VpnNotifier> self(this);
    const std::optional<VpnServer> chosen = chosenServer();
    if (!chosen) {
        const std::optional<VpnServer> nearest = co_await defaultServer();
        if (!self)
            co_return std::nullopt;
        AutomaticTarget target;
        if (nearest) {
            target.server = *nearest;
            target.autoPicked = true;
            target.remember = true;
            co_return target;
        }
        if (const std::optional<VpnServer> last = lastServer()) {
            target.server = *last;
            target.autoPicked = true;
            target.remember = false;
            co_return target;
        }
        co_return std::nullopt;
    }

    const QList<VpnServer> list = co_await servers();
    if (!self)
        co_return std::nullopt;
    AutomaticTarget target;
    target.server = *chosen;
    target.autoPicked = false;
    target.remember = true;
    const auto listed = std::find_if(list.cbegin(), list.cend(),
                                     [&chosen](const VpnServer &entry) { return entry.id == chosen->id; });
    if (listed != list.cend() && !listed->online) {
        // The chosen server is down: the nearest one this time, not remembered.
        const std::optional<VpnServer> nearest = co_await defaultServer();
        if (!self)
            co_return std::nullopt;
        if (nearest) {
            target.server = *nearest;
            target.remember = false;
        }
    }
    co_return target;
}

QCoro::Task<> VpnNotifier::refreshServers()
{
    if (!isSignedIn())
        co_return;
    QPointer<VpnNotifier> self(this);
    QPointer<ApiService> api = m_api;
    try {
        const QList<VpnServer> current = co_await servers();
        if (!self || !api)
            co_return;
        const QList<VpnServer> fresh = co_await api->vpnServers();
        if (!self || !isSignedIn() || fresh.isEmpty())
            co_return;
        if (sameServers(current, fresh))
            co_return;
        if (m_servers)
            m_servers->setRefreshedServers(fresh);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] server list not refreshed:" << error.what();
    }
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

    if (const std::shared_ptr<VpnSystemControl> control = m_systemControl) {
        SerialTaskQueue::Job<void> job = [control] { return control->removeConfiguration(); };
        QCoro::Task<bool> pending = systemVoid(std::move(job));
        co_await pending;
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
        const QStringList keys{
            SettingsNotifier::vpnAutoConnectKey,
            SettingsNotifier::vpnKillSwitchKey,
            autoConnectPausedKey,
            lastServerKey,
            lastServerAutoKey,
            QStringLiteral("vpn_connected_server"),
            QStringLiteral("vpn_connected_since"),
            QStringLiteral("vpn_wg_address"),
        };
        for (const QString &key : keys)
            m_preferences->remove(key);
    }
}

// --- Engine upgrade ----------------------------------------------------------

bool VpnNotifier::upgradeAllowed() const
{
    return !m_upgradeDone && !m_disposed && !isBusy() && m_service
        && m_service->status() == VpnConnectionStatus::connected && m_service->protocol() == VpnProtocol::openVpn
        && isSignedIn() && m_service->currentServer().has_value();
}

QCoro::Task<> VpnNotifier::upgradeToWireGuard()
{
    // Only reachable while an OpenVPN tunnel is up; this build's engines never get there.
    if (!upgradeAllowed())
        co_return;
    QPointer<VpnNotifier> self(this);
    QPointer<IVpnService> service = m_service;
    QPointer<ApiService> api = m_api;
    const QString currentId = service->currentServer()->id;

    const QList<VpnServer> list = co_await servers();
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
    setState(State::busy);

    WgTunnelConfig config;
    try {
        const QString tag = clientTag();
        const QString id = deviceId();
        config = co_await api->wgConnect(tag, id, deviceName, *publicKey, server.id);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] staying on OpenVPN:" << errorText(error);
        if (self)
            setState(State::idle);
        co_return;
    }
    if (!self || !service)
        co_return;
    if (service->status() != VpnConnectionStatus::connected) {
        setState(State::idle);
        co_return;
    }

    qDebug().noquote() << "[VPN] switching the tunnel to WireGuard";
    co_await systemDisarm();
    if (!self || !service)
        co_return;
    m_switchingEngines = true;
    m_notifServerName = server.name;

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
            m_switchingEngines = false;
            break;
        case WgConnectOutcome::failed:
            rememberWireGuardFailed(service->realIp());
            tellWireGuardClosed(server.id, *publicKey);
            fallbackReason = service->lastWireGuardError().value_or(kHandshakeTimeout);
            break;
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] switch to WireGuard failed:" << error.what();
        fallbackReason = skipReason(QStringLiteral("error"), QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    if (fallbackReason) {
        co_await backToOpenVpn(server, *fallbackReason);
        if (!self)
            co_return;
    }
    setState(State::idle);
}

QCoro::Task<> VpnNotifier::backToOpenVpn(VpnServer server, QString skip)
{
    QPointer<VpnNotifier> self(this);
    QPointer<IVpnService> service = m_service;
    QPointer<ApiService> api = m_api;
    // A reason noted earlier (the user refused the VPN permission) wins once.
    const QString reason = m_wgSkipOverride.value_or(skip);
    m_wgSkipOverride.reset();

    std::exception_ptr failure;
    try {
        api->resetConnections();
        const QString tag = clientTag();
        const VpnConnectResult profile = co_await api->vpnConnect(server.id, tag, reason);
        if (!self || !service)
            co_return;
        if (profile.config.isEmpty())
            throw ApiException(noProfileMessage);
        m_notifServerName = server.name;
        co_await service->connect(server, profile.config, profile.username, profile.password);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] could not go back to OpenVPN:" << errorText(error);
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    m_switchingEngines = false;
    if (m_notifications)
        m_notifications->dismiss();
    co_await abandonFallback();
    if (!self)
        co_return;
    reportAutoConnectFailure(VpnFailure::fromException(failure));
}

void VpnNotifier::rememberWireGuardFailed(const QString &ip)
{
    m_wgFailedIp = ip;
    if (!m_preferences)
        return;
    const QJsonObject record{
        {QStringLiteral("ip"), ip},
        {QStringLiteral("at"), now().toMSecsSinceEpoch()},
        {QStringLiteral("v"), m_clientVersion.value_or(QString())},
    };
    m_preferences->setString(wgFailedNetworkKey,
                             QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
}

void VpnNotifier::forgetWireGuardFailed()
{
    if (m_preferences)
        m_preferences->remove(wgFailedNetworkKey);
}

bool VpnNotifier::wireGuardFailedHere(const QString &ip) const
{
    if (m_wgFailedIp && *m_wgFailedIp == ip)
        return true;
    if (!m_preferences)
        return false;
    const QJsonDocument document =
        QJsonDocument::fromJson(m_preferences->getString(wgFailedNetworkKey).value_or(QString()).toUtf8());
    if (!document.isObject())
        return false;
    const QJsonObject record = document.object();
    const QJsonValue at = record.value(QStringLiteral("at"));
    if (!at.isDouble() || at.toDouble() != double(at.toInteger()))
        return false;
    if (record.value(QStringLiteral("v")).toString() != m_clientVersion.value_or(QString()))
        return false;
    const qint64 age = now().toMSecsSinceEpoch() - at.toInteger();
    if (age < 0 || age > m_timing.wireGuardFailureMemory.count())
        return false;
    const QString storedIp = record.value(QStringLiteral("ip")).toString();
    return storedIp.isEmpty() || ip.isEmpty() || storedIp == ip;
}

// --- Auto-connect ------------------------------------------------------------

void VpnNotifier::setPaused(bool paused)
{
    if (!m_preferences)
        return;
    if (paused)
        m_preferences->setBool(autoConnectPausedKey, true);
    else
        m_preferences->remove(autoConnectPausedKey);
}

bool VpnNotifier::autoConnectEnabled() const
{
    return preferenceFlag(SettingsNotifier::vpnAutoConnectKey);
}

bool VpnNotifier::autoConnectPaused() const
{
    return preferenceFlag(autoConnectPausedKey);
}

QCoro::Task<VpnOptions> VpnNotifier::readOptions()
{
    QPointer<VpnNotifier> self(this);
    if (QPointer<SettingsNotifier> settings = m_settings)
        co_await settings->ready();
    if (!self)
        co_return VpnOptions();
    // The tunnel-up work may be arming on-demand right now.
    const QFuture<void> tunnelUp = m_tunnelUpTask;
    co_await tunnelUp;
    if (!self)
        co_return VpnOptions();

    const std::optional<VpnSystemState> read = co_await systemReadState();
    if (!self)
        co_return VpnOptions();
    const VpnSystemState state = read.value_or(VpnSystemState::unknown());

    bool autoConnect = autoConnectEnabled();
    bool paused = autoConnectPaused();
    bool killSwitch = preferenceFlag(SettingsNotifier::vpnKillSwitchKey);
    if (state.configInstalled) {
        if (state.onDemand) {
            paused = false;
            setPaused(false);
            autoConnect = true;
        } else if (autoConnect && !paused && m_service && m_service->status() == VpnConnectionStatus::connected) {
            // Up, but the system would not bring it back: the wish is off.
            autoConnect = false;
        }
        killSwitch = state.killSwitch;
    } else if (killSwitch != state.killSwitchWanted && m_systemControl) {
        // So that the next configuration is created with it.
        const std::shared_ptr<VpnSystemControl> control = m_systemControl;
        SerialTaskQueue::Job<VpnSystemState> job = [control, killSwitch] { return control->setKillSwitch(killSwitch); };
        QCoro::Task<std::optional<VpnSystemState>> pending = system<VpnSystemState>(std::move(job));
        co_await pending;
        if (!self)
            co_return VpnOptions();
    }

    if (QPointer<SettingsNotifier> settings = m_settings) {
        co_await settings->setVpnAutoConnect(autoConnect);
        if (settings)
            co_await settings->setVpnKillSwitch(killSwitch);
    }

    VpnOptions options;
    options.paused = autoConnect && paused;
    options.armed = autoConnect && state.onDemand;
    options.systemState = state;
    co_return options;
}

QCoro::Task<AutoConnectOutcome> VpnNotifier::setAutoConnect(bool enabled)
{
    QPointer<VpnNotifier> self(this);
    if (QPointer<SettingsNotifier> settings = m_settings)
        co_await settings->setVpnAutoConnect(enabled);
    if (!self)
        co_return AutoConnectOutcome::waiting;
    if (!enabled) {
        co_await systemDisarm();
        co_return AutoConnectOutcome::off;
    }
    setPaused(false);
    if (!m_service)
        co_return AutoConnectOutcome::waiting;
    if (m_service->status() == VpnConnectionStatus::connected) {
        co_await armIfWanted();
        co_return AutoConnectOutcome::armed;
    }
    if (m_service->status() == VpnConnectionStatus::disconnected && !isBusy() && isSignedIn()) {
        const std::optional<AutomaticTarget> target = co_await automaticTarget();
        if (self && target) {
            m_lastAutoConnectAt = now();
            autoConnect(*target);
            co_return AutoConnectOutcome::connecting;
        }
    }
    co_return AutoConnectOutcome::waiting;
}

QCoro::Task<> VpnNotifier::armIfWanted()
{
    if (m_disposed || !m_service || m_service->status() != VpnConnectionStatus::connected)
        co_return;
    if (!autoConnectEnabled() || autoConnectPaused() || !isSignedIn())
        co_return;
    if (m_profile) {
        const std::optional<UserProfile> profile = m_profile->currentProfile();
        if (profile && profile->status != AccountStatus::active)
            co_return;
    }
    co_await systemArm();
}

QCoro::Task<> VpnNotifier::setKillSwitch(bool enabled)
{
    QPointer<VpnNotifier> self(this);
    const bool wasUp = m_service && isUp(m_service->status());
    std::optional<VpnServer> comeBackTo = m_service ? m_service->currentServer() : std::nullopt;
    if (!comeBackTo)
        comeBackTo = lastServer();

    if (wasUp) {
        co_await disconnect(false);
        if (!self)
            co_return;
    }

    std::exception_ptr failure;
    if (const std::shared_ptr<VpnSystemControl> control = m_systemControl) {
        try {
            SerialTaskQueue::Job<VpnSystemState> job = [control, enabled] { return control->setKillSwitch(enabled); };
            QCoro::Task<VpnSystemState> pending = m_systemQueue.run<VpnSystemState>(std::move(job));
            co_await pending;
        } catch (const std::exception &error) {
            qDebug().noquote() << "[VPN] system VPN call failed:" << error.what();
            failure = std::current_exception();
        }
        if (!self)
            co_return;
    }
    if (!failure) {
        if (QPointer<SettingsNotifier> settings = m_settings)
            co_await settings->setVpnKillSwitch(enabled);
        if (!self)
            co_return;
    }
    if (wasUp && comeBackTo) {
        QCoro::Task<> reconnect = connect(*comeBackTo, false, false, false);
        co_await reconnect;
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> VpnNotifier::quickConnect()
{
    QPointer<VpnNotifier> self(this);
    const std::optional<AutomaticTarget> target = co_await automaticTarget();
    if (!self)
        co_return;
    if (!target) {
        const QList<VpnServer> list = co_await servers();
        throw NoVpnServerException(!list.isEmpty());
    }
    QCoro::Task<> connecting = connect(target->server, true, target->remember, target->autoPicked);
    co_await connecting;
}

QCoro::Task<> VpnNotifier::autoConnectIfWanted(bool firstSync)
{
    if (!autoConnectEnabled() || !isSignedIn())
        co_return;
    if (firstSync)
        setPaused(false);
    else if (autoConnectPaused())
        co_return;

    QPointer<VpnNotifier> self(this);
    const std::optional<AutomaticTarget> target = co_await automaticTarget();
    if (!self)
        co_return;
    bool listNotEmpty = false;
    if (!target) {
        const QList<VpnServer> list = co_await servers();
        if (!self)
            co_return;
        listNotEmpty = !list.isEmpty();
    }
    if (m_disposed || isBusy() || !m_service || m_service->status() != VpnConnectionStatus::disconnected)
        co_return;
    if (!target) {
        reportAutoConnectFailure(VpnFailure::fromException(std::make_exception_ptr(NoVpnServerException(listNotEmpty))));
        co_return;
    }
    // Resume storms must not stack attempts.
    const QDateTime at = now();
    if (m_lastAutoConnectAt && m_lastAutoConnectAt->msecsTo(at) < m_timing.autoConnectSpacing.count())
        co_return;
    m_lastAutoConnectAt = at;
    co_await autoConnect(*target);
}

QCoro::Task<> VpnNotifier::autoConnect(AutomaticTarget target)
{
    QPointer<VpnNotifier> self(this);
    m_autoConnecting = true;
    std::exception_ptr failure;
    try {
        QCoro::Task<> connecting = connect(target.server, false, target.remember, target.autoPicked);
        co_await connecting;
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] Auto-connect failed:" << errorText(error);
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    m_autoConnecting = false;
    const VpnFailure reported = VpnFailure::fromException(failure);
    // An account that is not allowed is the account check's business.
    if (reported.kind() != VpnFailure::Kind::notAllowed)
        reportAutoConnectFailure(reported);
}

void VpnNotifier::reportAutoConnectFailure(std::optional<VpnFailure> failure)
{
    if (m_disposed)
        return;
    if (!failure && !m_autoConnectFailure)
        return;
    if (failure && m_autoConnectFailure && m_autoConnectFailure->sameReportAs(*failure))
        return;
    m_autoConnectFailure = failure;
    if (m_vpnState)
        m_vpnState->setAutoConnectFailure(failure);
    if (failure && failure->kind() == VpnFailure::Kind::reconnectFailed && m_notifications)
        m_notifications->showAlert(brandName(), translate(failure->key()));
}

// --- Sync and recovery -------------------------------------------------------

QCoro::Task<> VpnNotifier::syncAndRecover()
{
    if (m_disposed)
        co_return;
    QPointer<VpnNotifier> self(this);
    const bool firstSync = !m_syncedOnce;
    m_syncedOnce = true;

    co_await recoverFromTunnelFailure();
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
        showConnected();
        co_await readOptions();
        if (!self)
            co_return;
        upgradeToWireGuard();
        break;
    case VpnConnectionStatus::disconnected:
        stopNotifGuard();
        if (m_notifications)
            m_notifications->dismiss();
        co_await autoConnectIfWanted(firstSync);
        if (!self)
            co_return;
        break;
    case VpnConnectionStatus::connecting:
    case VpnConnectionStatus::disconnecting:
        break;
    }
    Q_EMIT syncFinished();
}

QCoro::Task<bool> VpnNotifier::recoverFromTunnelFailure()
{
    if (m_recovering || m_disposed)
        co_return false;
    QPointer<VpnNotifier> self(this);
    m_recovering = true;

    const std::optional<VpnSystemState> state = co_await systemReadState();
    if (!self)
        co_return false;
    if (m_disposed || !state || !state->failure) {
        m_recovering = false;
        co_return false;
    }

    qDebug().noquote() << "[VPN] the tunnel could not reconnect (" + *state->failure + "): on-demand is switched off";
    // Disarms on-demand and stops the tunnel, which lets traffic through
    // again if the kill switch was holding it back.
    co_await disconnect(false);
    if (!self)
        co_return false;
    reportAutoConnectFailure(VpnFailure::reconnectFailed(kReconnectStopped));
    m_recovering = false;
    co_return true;
}

void VpnNotifier::watchReconnect(VpnConnectionStatus status)
{
    if (status == VpnConnectionStatus::connecting) {
        if (!m_connectingSince)
            m_connectingSince = now();
        if (!m_reconnectWatchdog) {
            m_reconnectWatchdog = new QTimer(this);
            m_reconnectWatchdog->setSingleShot(true);
            QObject::connect(m_reconnectWatchdog, &QTimer::timeout, this, &VpnNotifier::onReconnectWatchdog);
            m_reconnectWatchdog->start(int(m_timing.reconnectWatchdog.count()));
        }
        return;
    }
    m_connectingSince.reset();
    if (m_reconnectWatchdog) {
        m_reconnectWatchdog->stop();
        m_reconnectWatchdog->deleteLater();
        m_reconnectWatchdog = nullptr;
    }
    if (m_autoConnectFailure && m_autoConnectFailure->sameReportAs(VpnFailure::reconnectFailed(kCouldNotReconnect)))
        reportAutoConnectFailure(std::nullopt);
}

void VpnNotifier::onReconnectWatchdog()
{
    if (m_disposed || !m_service || m_service->status() != VpnConnectionStatus::connecting)
        return;
    reportAutoConnectFailure(VpnFailure::reconnectFailed(kCouldNotReconnect));
}

// --- Account -----------------------------------------------------------------

QCoro::Task<> VpnNotifier::enforceAccountStatus(UserProfile profile)
{
    if (profile.status == AccountStatus::active) {
        m_accountAlertShown = false;
        co_return;
    }
    QPointer<VpnNotifier> self(this);
    const QString key = notAllowedKey(profile.status);
    if (!m_accountAlertShown) {
        m_accountAlertShown = true;
        const QString title = profile.status == AccountStatus::expired ? QStringLiteral("accountExpiredTitle")
                                                                        : QStringLiteral("accountSuspendedTitle");
        if (m_notifications)
            m_notifications->showAlert(translate(title), translate(key));
    }
    // The system must not bring the tunnel back.
    if (const std::shared_ptr<VpnSystemControl> control = m_systemControl) {
        SerialTaskQueue::Job<void> job = [control] { return control->blockReconnects(); };
        QCoro::Task<bool> pending = systemVoid(std::move(job));
        co_await pending;
        if (!self)
            co_return;
    }
    if (m_service && isUp(m_service->status()))
        co_await disconnect(false);
}

QCoro::Task<bool> VpnNotifier::openSystemVpnSettings()
{
    const std::shared_ptr<VpnSystemControl> control = m_systemControl;
    if (!control)
        co_return false;
    SerialTaskQueue::Job<bool> job = [control] { return control->openSystemVpnSettings(); };
    QCoro::Task<std::optional<bool>> pending = system<bool>(std::move(job));
    const std::optional<bool> opened = co_await pending;
    co_return opened.value_or(false);
}

// --- QML entry points ----------------------------------------------------------

void VpnNotifier::startConnect(const QVariant &server, bool autoPicked)
{
    if (!server.canConvert<VpnServer>())
        return;
    [](QPointer<VpnNotifier> self, VpnServer target, bool picked) -> QCoro::Task<> {
        try {
            if (self) {
                QCoro::Task<> connecting = self->connect(target, true, true, picked);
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
