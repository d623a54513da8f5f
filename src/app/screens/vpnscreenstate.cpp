/*
 * Drives the VPN page: it turns taps on the card and on server rows into connect and disconnect
 * calls on the notifier, and turns provider state into values and signals for QML. Construction
 * sets up whatever needs no provider, then start() attaches the providers and takes their first
 * values. Status, traffic and the notice flow through property bindings, while servers, account
 * and duration are pulled by refresh methods when a signal or timer fires. The connect paths are
 * coroutines sharing the pending flag and the message timer. As the page can vanish while they
 * wait, they hold a QPointer to it and test that before touching members again.
 */
#include "vpnscreenstate.h"

#include "core/l10n/applocalizations.h"
#include "models/vpnexceptions.h"
#include "providers/launchonstartupsetting.h"
#include "providers/userpositionnotifier.h"
#include "providers/userprofileprovider.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnserversprovider.h"
#include "providers/vpnstate.h"
#include "services/apiservice.h"
#include "screens/vpnserverlistmodel.h"
#include "services/haptics.h"
#include "services/vpnfailure.h"

#include <QDebug>
#include <QDir>
#include <QTimer>

namespace Corvane {

namespace {

// A missing measurement becomes a QVariant holding nullptr, which QML sees as null. An invalid
// QVariant would arrive as undefined instead.
QVariant trafficMap(const std::optional<VpnTraffic> &traffic)
{
    if (!traffic)
        return QVariant::fromValue(nullptr);
    return QVariantMap{{QStringLiteral("uploaded"), traffic->uploaded},
                       {QStringLiteral("downloaded"), traffic->downloaded}};
}

} // namespace

VpnScreenState::VpnScreenState(QObject *parent)
    : QObject(parent)
    , m_serverList(new VpnServerListModel(this))
    , m_messageTimer(new QTimer(this))
    , m_durationTimer(new QTimer(this))
{
    // Notifiers stay on a property when setBinding() replaces its value, so bindVpnState() can
    // install its bindings later without registering them again.
    announce(m_status, &VpnScreenState::statusChanged);
    announce(m_pendingConnect, &VpnScreenState::cardChanged);
    announce(m_messageIndex, &VpnScreenState::cardChanged);
    announce(m_shownStatus, &VpnScreenState::shownStatusChanged);
    announce(m_cardConnectingMessage, &VpnScreenState::cardConnectingMessageChanged);
    announce(m_offerCancel, &VpnScreenState::offerCancelChanged);
    announce(m_traffic, &VpnScreenState::trafficChanged);
    announce(m_autoConnectFailureShown, &VpnScreenState::autoConnectNoticeChanged);
    // These bindings read only the screen's own properties, so they can exist before any provider
    // is set. Once bindVpnState() binds m_status, they follow it too.
    bindCard();
    connect(m_serverList, &VpnServerListModel::serverActivated, this,
            [this](const VpnServer &server) { activateServer(QVariant::fromValue(server)); });
    m_messageTimer->setInterval(m_connectingMessageInterval);
    connect(m_messageTimer, &QTimer::timeout, this, &VpnScreenState::advanceConnectingMessage);
    m_durationTimer->setInterval(m_durationInterval);
    connect(m_durationTimer, &QTimer::timeout, this, &VpnScreenState::refreshDurationOnTimer);
}

VpnScreenState::~VpnScreenState() = default;

// m_api and m_launchEntry are left out because the screen works without them; code using them
// tests them itself. The QPointers clear when their object is destroyed, so this can turn false
// again after the start.
bool VpnScreenState::hasEverything() const
{
    return m_vpnState && m_servers && m_userProfile && m_userPosition && m_notifier && m_l10n && m_haptics;
}

bool VpnScreenState::wired() const
{
    return m_started && hasEverything();
}

void VpnScreenState::start()
{
    // A second run would connect the same signals again and handle every change twice.
    if (m_started)
        return;
    // m_started stays false here, so a later call can still succeed once the missing objects are
    // set.
    if (!hasEverything()) {
        qWarning("VpnScreenState: not started, something it works with is missing");
        return;
    }
    // Must be set before watch(): refreshServers() and refreshAccount() return early unless
    // wired(), so the first values would otherwise be skipped.
    m_started = true;
    watch();
    // A running refresh is replaced, never doubled.
    m_durationTimer->start();
    loadPreferences();
    // Have the user's position ready before the first connect, once the
    // page is up.
    QTimer::singleShot(0, this, [this] { resolvePosition(); });
    // Texts read before the start (bindings are made first) were empty.
    Q_EMIT storageNoticeChanged();
    Q_EMIT autoConnectNoticeChanged();
    Q_EMIT accountBlockedChanged();
}

void VpnScreenState::watch()
{
    VpnState *vpn = m_vpnState;
    connect(vpn, &VpnState::connectedServerChanged, this, &VpnScreenState::refreshConnectedServer);
    connect(vpn, &VpnState::autoConnectFailureChanged, this, &VpnScreenState::autoConnectNoticeChanged);
    connect(vpn, &VpnState::snapshotChanged, this, &VpnScreenState::refreshDurationWithSnapshot);
    connect(m_l10n, &AppLocalizations::revisionChanged, this, &VpnScreenState::autoConnectNoticeChanged);
    connect(m_l10n, &AppLocalizations::revisionChanged, this, &VpnScreenState::storageNoticeChanged);
    if (m_api)
        connect(m_api, &ApiService::signInKeptChanged, this, &VpnScreenState::storageNoticeChanged);

    // Reading these may start a fetch that reports back at once: answer on
    // the next turn of the event loop rather than from inside it.
    VpnServersProvider *servers = m_servers;
    connect(servers, &VpnServersProvider::serversChanged, this, &VpnScreenState::refreshServers, Qt::QueuedConnection);
    // The model's second argument is true when no region is selected. The first fill further down
    // passes the same pair, so keep the two in step.
    connect(servers, &VpnServersProvider::filteredServersChanged, this, [this] {
        VpnServersProvider *source = m_servers;
        m_serverList->setServers(source->displayed(), !source->selectedRegion().has_value());
    });
    connect(m_userProfile, &UserProfileProvider::changed, this, &VpnScreenState::refreshAccount, Qt::QueuedConnection);

    bindVpnState();
    refreshServers();
    m_serverList->setServers(servers->displayed(), !servers->selectedRegion().has_value());
    refreshConnectedServer();
    refreshAccount();
}

template<typename T>
void VpnScreenState::announce(QProperty<T> &property, void (VpnScreenState::*changed)())
{
    // A QPropertyNotifier unsubscribes when it is destroyed. Keeping it in m_notifiers is what
    // keeps the signal coming for the life of the screen.
    m_notifiers.push_back(property.addNotifier([this, changed] { Q_EMIT(this->*changed)(); }));
}

void VpnScreenState::bindCard()
{
    // The screen's own connect outranks the real status. When switching servers, m_status can pass
    // through disconnected while the old one is left, yet the card stays on connecting throughout.
    m_shownStatus.setBinding([this] { return m_pendingConnect ? VpnConnectionStatus::connecting : m_status.value(); });
    m_cardConnectingMessage.setBinding([this] {
        // With a pending connect the status is not read at all. That is fine for updates, because
        // a binding collects its dependencies anew on each evaluation.
        if (!m_pendingConnect && m_status != VpnConnectionStatus::connecting)
            return QString();
        return connectingMessages().at(m_messageIndex);
    });
    m_offerCancel.setBinding([this] { return m_status == VpnConnectionStatus::connecting && !m_pendingConnect; });
}

// VpnState outlives every page; should it go first, the values stay as last seen.
void VpnScreenState::bindVpnState()
{
    // The lambdas hold their own QPointer copy, as m_vpnState is a plain member whose changes no
    // binding would notice. This is why the binding must wait until the state object has been
    // handed in.
    const QPointer<VpnState> vpn = m_vpnState;
    m_status.setBinding([vpn] { return vpn ? vpn->vpnStatus() : VpnConnectionStatus::disconnected; });
    // Anything but connected gives null, so counters of an ended connection do not linger.
    m_traffic.setBinding([vpn] {
        if (!vpn || vpn->snapshot().status != VpnConnectionStatus::connected)
            return QVariant::fromValue(nullptr);
        return trafficMap(vpn->snapshot().traffic);
    });
    m_autoConnectFailureShown.setBinding([this, vpn] {
        if (!vpn || m_pendingConnect)
            return false;
        const std::optional<VpnFailure> &failure = vpn->autoConnectFailure();
        if (!failure)
            return false;
        // An ordinary failure shows only while disconnected and goes away once the status turns to
        // connecting. A reconnectFailed one stays up whatever the status. The screen's own pending
        // connect hides both, through the check above.
        return m_status == VpnConnectionStatus::disconnected || failure->kind() == VpnFailure::Kind::reconnectFailed;
    });
}

void VpnScreenState::setConnectingMessageInterval(int ms)
{
    // Zero is refused because a QTimer with interval 0 fires on every pass of the event loop.
    if (ms == m_connectingMessageInterval || ms <= 0)
        return;
    m_connectingMessageInterval = ms;
    m_messageTimer->setInterval(ms);
    Q_EMIT intervalsChanged();
}

void VpnScreenState::setDurationInterval(int ms)
{
    if (ms == m_durationInterval || ms <= 0)
        return;
    m_durationInterval = ms;
    // On a running timer this restarts the wait with the new length, also replacing a stretched
    // one left by refreshDurationWithSnapshot().
    m_durationTimer->setInterval(ms);
    Q_EMIT intervalsChanged();
}

// --- What the card shows -------------------------------------------------------

bool VpnScreenState::connectingMessagesRunning() const
{
    return m_messageTimer->isActive();
}

QVariant VpnScreenState::rememberedServerValue() const
{
    return m_remembered ? QVariant::fromValue(*m_remembered) : QVariant();
}

void VpnScreenState::setPendingConnect(bool pending)
{
    // This one assignment moves the shown status, the message, the cancel offer and the failure
    // notice, since their bindings read it.
    m_pendingConnect = pending;
}

void VpnScreenState::setDuration(int seconds)
{
    if (seconds == m_durationSeconds)
        return;
    m_durationSeconds = seconds;
    Q_EMIT durationChanged();
}

void VpnScreenState::setRemembered(const VpnServer &server)
{
    if (m_remembered == server)
        return;
    m_remembered = server;
    Q_EMIT rememberedServerChanged();
}

void VpnScreenState::startConnectingMessages()
{
    resetConnectingMessage();
    m_messageTimer->start(m_connectingMessageInterval);
}

void VpnScreenState::stopConnectingMessages()
{
    m_messageTimer->stop();
    resetConnectingMessage();
}

void VpnScreenState::resetConnectingMessage()
{
    // Assigning 0 over 0 would notify nobody, so the signal is sent by hand. In the other branch
    // the property's notifier sends it, so listeners hear it once either way.
    if (m_messageIndex == 0)
        Q_EMIT cardChanged();
    else
        m_messageIndex = 0;
}

void VpnScreenState::advanceConnectingMessage()
{
    // Wraps to the first message after the last: with three messages the index runs 0, 1, 2, 0.
    // The list must not be empty, or the remainder would divide by zero.
    m_messageIndex = (m_messageIndex + 1) % int(connectingMessages().size());
}

void VpnScreenState::refreshDuration()
{
    if (!wired())
        return;
    // The duration stays once disconnected: only the disconnect paths reset it.
    const VpnSnapshot &vpn = m_vpnState->snapshot();
    // Computed from the snapshot and the current time rather than counted up, so late or skipped
    // ticks cannot make it drift.
    if (vpn.status == VpnConnectionStatus::connected)
        setDuration(int(vpn.connectedFor(QDateTime::currentDateTimeUtc()).count()));
}

// The statistics poll's answers (new traffic each second while data flows)
// refresh the duration in the same pass as the traffic binding, so an idle connected
// screen wakes and draws once a second, not twice. The timer stands in a
// little later when an answer is late or changes nothing.
void VpnScreenState::refreshDurationWithSnapshot()
{
    if (!wired() || m_vpnState->snapshot().status != VpnConnectionStatus::connected)
        return;
    refreshDuration();
    // Each snapshot pushes the timer back by one and a half intervals. At 1000 ms it would fire
    // after 1500 ms, so snapshots arriving every second keep restarting it before it does.
    m_durationTimer->start(m_durationInterval + m_durationInterval / 2);
}

void VpnScreenState::refreshDurationOnTimer()
{
    refreshDuration();
    // A stretched wait ran out, so go back to the normal pace: after 1500 ms without a snapshot,
    // the next ticks come every 1000 ms. A timer already at that pace is left alone.
    if (m_durationTimer->interval() != m_durationInterval)
        m_durationTimer->start(m_durationInterval);
}

// --- The server list -----------------------------------------------------------

QString VpnScreenState::query() const
{
    return m_serverList->query();
}

void VpnScreenState::setQuery(const QString &query)
{
    if (query == m_serverList->query())
        return;
    m_serverList->setQuery(query);
    Q_EMIT queryChanged();
}

QList<VpnServer> VpnScreenState::applySearch(const QList<VpnServer> &servers) const
{
    return VpnServerListModel::applySearch(servers, m_serverList->query());
}

void VpnScreenState::refreshServers()
{
    if (!wired())
        return;
    VpnServersProvider *servers = m_servers;
    // Starts the fetch when nothing is known or loading.
    servers->currentServers();
    // Read after currentServers(), since that call may have just started a fetch.
    const bool loading = servers->isLoading();
    // An empty list counts as failed only once loading is over. Loading with no servers gives
    // loading alone, finished with none gives failed, and finished with five gives neither.
    const bool failed = !loading && servers->currentServers().isEmpty();
    if (loading == m_serversLoading && failed == m_serversFailed)
        return;
    m_serversLoading = loading;
    m_serversFailed = failed;
    Q_EMIT serversStateChanged();
}

void VpnScreenState::refreshConnectedServer()
{
    const std::optional<VpnServer> server = m_vpnState->connectedServer();
    // An empty id stands for no connected server.
    m_serverList->setConnectedServerId(server ? server->id : QString());
}

void VpnScreenState::retryServers()
{
    // The loading and failed flags are not touched here; they change when serversChanged reaches
    // refreshServers().
    if (wired())
        m_servers->invalidate();
}

// --- Notices ---------------------------------------------------------------------

QString VpnScreenState::autoConnectFailureText() const
{
    // This text is computed on each read and is not bindable, so QML reads it again only on
    // autoConnectNoticeChanged. Anything new it depends on must emit that signal.
    if (!wired())
        return QString();
    const std::optional<VpnFailure> &failure = m_vpnState->autoConnectFailure();
    return failure ? connectErrorText(*failure, *m_l10n) : QString();
}

void VpnScreenState::refreshAccount()
{
    if (!wired())
        return;
    const std::optional<UserProfile> profile = m_userProfile->currentProfile();
    // Without a profile the status is passed as nullopt, which yields two empty keys and so no
    // banner.
    const auto [title, message] = accountBlockedKeys(profile ? std::optional(profile->status) : std::nullopt);
    if (title == m_blockedTitle && message == m_blockedMessage)
        return;
    m_blockedTitle = title;
    m_blockedMessage = message;
    Q_EMIT accountBlockedChanged();
}

void VpnScreenState::showConnectError(std::exception_ptr error)
{
    if (!wired())
        return;
    const QString text = connectErrorText(error, *m_l10n);
    // The log gets the failure's own message, while the page gets the translated text.
    qDebug().noquote() << "[VPN] connect failed:" << VpnFailure::fromException(error).message();
    Q_EMIT connectErrorShown(text);
}

// --- Connect and disconnect ------------------------------------------------------

void VpnScreenState::fireHaptic(Haptics::AppHaptic kind) const
{
    if (wired())
        m_haptics->fire(kind);
}

QCoro::Task<> VpnScreenState::handleConnectionToggle(VpnConnectionStatus status)
{
    // Tested after each wait before members are used, because the page may be destroyed while the
    // coroutine is suspended.
    QPointer<VpnScreenState> self(this);
    if (!wired())
        co_return;
    QPointer<VpnNotifier> notifier = m_notifier;

    // Disconnecting while connecting acts as cancel. If the disconnect throws, the exception
    // passes to whoever awaits this task and the duration is not reset.
    if (status == VpnConnectionStatus::connected || status == VpnConnectionStatus::connecting) {
        fireHaptic(Haptics::AppHaptic::press);
        QCoro::Task<> stopping = notifier->disconnect();
        co_await stopping;
        if (self)
            setDuration(0);
        co_return;
    }
    // While disconnecting, or while a connect of this screen runs: nothing.
    if (status != VpnConnectionStatus::disconnected || m_pendingConnect)
        co_return;

    fireHaptic(Haptics::AppHaptic::press);
    // Set before the first wait, so a second tap while the status still reads disconnected stops
    // at the check above instead of starting another connect.
    setPendingConnect(true);
    startConnectingMessages();
    std::exception_ptr failure;
    try {
        // The controller chooses among the servers this screen shows.
        QCoro::Task<> connecting = notifier->quickConnectAmong(m_servers->filteredServers(), m_remembered);
        co_await connecting;
    } catch (...) {
        // Only stored here, because reporting it uses members and the page must first be known to
        // exist.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showConnectError(failure);
    // Reached after success and failure alike. Without these two calls the card would stay on
    // connecting and ignore later taps made while disconnected.
    stopConnectingMessages();
    setPendingConnect(false);
}

QCoro::Task<> VpnScreenState::connectTo(VpnServer server)
{
    QPointer<VpnNotifier> notifier = m_notifier;
    QCoro::Task<ConnectOutcome> connecting = notifier->connect(std::move(server));
    // The ConnectOutcome is dropped, so callers learn of a failure only through an exception. No
    // member is used after the wait, so no check of the page is needed here.
    co_await connecting;
}

// The parameters are taken by value so that the coroutine owns them across its waits. With A
// connected, tapping A disconnects, while tapping B leaves A and then connects to B. Tapping B
// while a connection is being made or ended only remembers it.
QCoro::Task<> VpnScreenState::handleServerTap(VpnServer server, VpnConnectionStatus status,
                                              std::optional<VpnServer> connectedServer)
{
    QPointer<VpnScreenState> self(this);
    if (!wired())
        co_return;
    QPointer<VpnNotifier> notifier = m_notifier;
    setRemembered(server);
    if (status == VpnConnectionStatus::connected || status == VpnConnectionStatus::disconnected)
        fireHaptic(Haptics::AppHaptic::selection);

    const bool connected = status == VpnConnectionStatus::connected;
    // If the status is connected but no connected server is given, the tap counts as a switch and
    // still disconnects first.
    if (connected && connectedServer && connectedServer->id == server.id) {
        QCoro::Task<> stopping = notifier->disconnect();
        co_await stopping;
        if (self)
            setDuration(0);
        co_return;
    }
    // While connecting or disconnecting only the choice is remembered.
    if (!connected && status != VpnConnectionStatus::disconnected)
        co_return;

    setPendingConnect(true);
    if (connected)
        setDuration(0);
    startConnectingMessages();
    Q_EMIT scrollToTopRequested();
    std::exception_ptr failure;
    try {
        if (connected) {
            // Switching: leave the current server first.
            QCoro::Task<> stopping = notifier->disconnect();
            co_await stopping;
            // If the page went away during the disconnect, the new connect is not begun. If the
            // disconnect throws, the connect is skipped too and the error is shown like a failed
            // connect.
            if (!self)
                co_return;
        }
        QCoro::Task<> connecting = connectTo(server);
        co_await connecting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showConnectError(failure);
    stopConnectingMessages();
    setPendingConnect(false);
}

QCoro::Task<> VpnScreenState::setAutoConnect(bool enabled)
{
    if (!wired())
        co_return;
    fireHaptic(Haptics::AppHaptic::selection);
    QPointer<VpnNotifier> notifier = m_notifier;
    QCoro::Task<AutoConnectOutcome> changing = notifier->setAutoConnect(enabled);
    co_await changing;
}

QCoro::Task<> VpnScreenState::resolvePosition()
{
    if (!wired())
        co_return;
    QPointer<UserPositionNotifier> locator = m_userPosition;
    try {
        QCoro::Task<std::optional<GeoPosition>> resolving = locator->resolve();
        // The position itself is not used here; the call is made ahead of time for its effect on
        // the notifier. A standard exception is only logged, so a failed lookup does not disturb
        // the page.
        co_await resolving;
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] could not look up the position:" << error.what();
    }
}

// --- Preferences ---------------------------------------------------------------

QString VpnScreenState::storageNotice() const
{
    if (!wired() || !m_api || m_api->signInKept())
        return {};
    // The path is shown in the platform's style, so C:/Users becomes C:\Users on Windows. It goes
    // in after translation, so each language can place {folder} where its sentence needs it.
    const QString folder = QDir::toNativeSeparators(m_dataDir);
    QString notice = m_l10n->translate(QStringLiteral("signInNotSaved"));
    return notice.replace(QStringLiteral("{folder}"), folder);
}

void VpnScreenState::setLaunchOnStartup(bool enabled)
{
    if (enabled != m_launchOnStartup) {
        m_launchOnStartup = enabled;
        Q_EMIT launchOnStartupChanged();
    }
    // Runs even when the flag did not change, so repeating a value writes the start-up entry
    // again.
    if (wired() && m_launchEntry)
        m_launchEntry->setEnabled(enabled);
}

void VpnScreenState::loadPreferences()
{
    if (!wired())
        return;
    const bool launch = m_launchEntry && m_launchEntry->isEnabled();
    const std::optional<VpnServer> chosen = m_notifier->chosenServer();
    // Sets the member directly, as setLaunchOnStartup() would write the value just read back to
    // the entry.
    if (launch != m_launchOnStartup) {
        m_launchOnStartup = launch;
        Q_EMIT launchOnStartupChanged();
    }
    // A server tapped meanwhile wins.
    if (chosen && !m_remembered)
        setRemembered(*chosen);
}

// --- For QML ---------------------------------------------------------------------

void VpnScreenState::activateCard()
{
    // Passes the real status, not the shown one. During the screen's own connect the card shows
    // connecting, but while the status still reads disconnected a tap is ignored rather than taken
    // as a cancel. The task is not awaited; QCoro coroutines start at once and run on without
    // their Task.
    handleConnectionToggle(m_status);
}

void VpnScreenState::activateServer(const QVariant &server)
{
    // QML can pass any value, so one that is not a VpnServer, such as undefined, is ignored.
    if (!wired() || !server.canConvert<VpnServer>())
        return;
    handleServerTap(server.value<VpnServer>(), m_status, m_vpnState->connectedServer());
}

void VpnScreenState::changeAutoConnect(bool enabled)
{
    // The lambda captures nothing on purpose. It is a temporary that ends with this statement,
    // while the coroutine may still be waiting; parameters are copied into the coroutine's frame
    // and live on, captures would not. Nobody awaits the result, so a failure is logged here.
    [](QPointer<VpnScreenState> self, bool value) -> QCoro::Task<> {
        try {
            if (self) {
                QCoro::Task<> changing = self->setAutoConnect(value);
                co_await changing;
            }
        } catch (const std::exception &error) {
            qDebug().noquote() << "[VPN] could not change auto-connect:" << error.what();
        }
    }(this, enabled);
}

} // namespace Corvane
