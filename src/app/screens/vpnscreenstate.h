#pragma once

#include "corvaneappexport.h"
#include "models/vpnenums.h"
#include "models/vpnserver.h"
#include "models/userprofile.h"
#include "services/haptics.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QProperty>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>
#include <vector>

class QTimer;

namespace Corvane {

class ApiService;
class AppLocalizations;
class LaunchOnStartupSetting;
class UserPositionNotifier;
class UserProfileProvider;
class VpnFailure;
class VpnNotifier;
class VpnServerListModel;
class VpnServersProvider;
class VpnState;

// What the VPN screen decides rather than draws: what its connection card
// shows, the connect and disconnect paths of the card and of the server rows
// (one connect of its own at a time), the rotating connecting messages, the
// once-a-second duration and traffic refresh, the searched server list, the
// two quick switches and the account and auto-connect notices. The page owns
// it, so work that finishes after the page is gone is dropped with it.
//
// The page hands in what it works with, once, before the object is complete;
// it starts watching then (start() for callers outside QML). It keeps no copy
// of the VPN state: the status, the card's texts and flags, the traffic and
// the auto-connect notice are bindings on VpnState and on the screen's own
// connect, so none of them can lag behind.
class CORVANE_APP_TESTS_EXPORT VpnScreenState
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("screens/vpnserverlistmodel.h")
    Q_MOC_INCLUDE("core/l10n/applocalizations.h")
    Q_MOC_INCLUDE("providers/launchonstartupsetting.h")
    Q_MOC_INCLUDE("providers/userpositionnotifier.h")
    Q_MOC_INCLUDE("providers/userprofileprovider.h")
    Q_MOC_INCLUDE("providers/vpnnotifier.h")
    Q_MOC_INCLUDE("providers/vpnserversprovider.h")
    Q_MOC_INCLUDE("providers/vpnstate.h")
    Q_MOC_INCLUDE("services/apiservice.h")
    // The shared VPN values: status, connected server, traffic, failure.
    Q_PROPERTY(Corvane::VpnState *vpnState READ vpnState WRITE setVpnState REQUIRED)
    Q_PROPERTY(Corvane::VpnServersProvider *servers READ servers WRITE setServers REQUIRED)
    Q_PROPERTY(Corvane::UserProfileProvider *userProfile READ userProfile WRITE setUserProfile REQUIRED)
    Q_PROPERTY(Corvane::UserPositionNotifier *userPosition READ userPosition WRITE setUserPosition REQUIRED)
    Q_PROPERTY(Corvane::VpnNotifier *vpnNotifier READ vpnNotifier WRITE setVpnNotifier REQUIRED)
    Q_PROPERTY(Corvane::AppLocalizations *l10n READ l10n WRITE setL10n REQUIRED)
    Q_PROPERTY(Corvane::Haptics *haptics READ haptics WRITE setHaptics REQUIRED)
    // Whether the sign-in is stored; without it no storage notice shows.
    Q_PROPERTY(Corvane::ApiService *api READ api WRITE setApi)
    // The folder the storage notice names.
    Q_PROPERTY(QString dataDir READ dataDir WRITE setDataDir)
    // Without it the launch-on-startup switch keeps its wish for the page only.
    Q_PROPERTY(Corvane::LaunchOnStartupSetting *launchEntry READ launchEntry WRITE setLaunchEntry)
    // Milliseconds between two connecting messages, and between two duration refreshes.
    Q_PROPERTY(int connectingMessageInterval READ connectingMessageInterval WRITE setConnectingMessageInterval NOTIFY
                   intervalsChanged)
    Q_PROPERTY(int durationInterval READ durationInterval WRITE setDurationInterval NOTIFY intervalsChanged)

    // The connection status as the screen watches it (disconnected until it starts).
    Q_PROPERTY(Corvane::VpnEnums::VpnConnectionStatus status READ status NOTIFY statusChanged BINDABLE bindableStatus)
    // What the card shows: `connecting` while this screen's own connect runs.
    Q_PROPERTY(Corvane::VpnEnums::VpnConnectionStatus shownStatus READ shownStatus NOTIFY shownStatusChanged BINDABLE
                   bindableShownStatus)
    // The rotating message while connecting; empty otherwise.
    Q_PROPERTY(QString cardConnectingMessage READ cardConnectingMessage NOTIFY cardConnectingMessageChanged BINDABLE
                   bindableCardConnectingMessage)
    // A connect this screen did not start (auto-connect) can be cancelled from the card.
    Q_PROPERTY(bool offerCancel READ offerCancel NOTIFY offerCancelChanged BINDABLE bindableOfferCancel)
    // cardChanged: this screen's own connect, or its message rotation, moved on.
    Q_PROPERTY(bool pendingConnect READ pendingConnect NOTIFY cardChanged BINDABLE bindablePendingConnect)
    Q_PROPERTY(int connectingMessageIndex READ connectingMessageIndex NOTIFY cardChanged BINDABLE
                   bindableConnectingMessageIndex)
    Q_PROPERTY(int durationSeconds READ durationSeconds NOTIFY durationChanged)
    // An object with `uploaded` and `downloaded` texts while connected, or null.
    Q_PROPERTY(QVariant traffic READ trafficValue NOTIFY trafficChanged BINDABLE bindableTraffic)
    // The server the card's connect uses (a VpnServer), or undefined.
    Q_PROPERTY(QVariant rememberedServer READ rememberedServerValue NOTIFY rememberedServerChanged)
    Q_PROPERTY(bool launchOnStartup READ launchOnStartup NOTIFY launchOnStartupChanged)
    // The host's tunnels only simulate a connection: no traffic is protected.
    Q_PROPERTY(bool tunnelSimulated READ tunnelSimulated WRITE setTunnelSimulated NOTIFY tunnelSimulatedChanged)
    // Why the sign-in ends with this run (the data folder cannot be
    // written), naming the folder; empty while it is stored.
    Q_PROPERTY(QString storageNotice READ storageNotice NOTIFY storageNoticeChanged)

    // The search field's text; the list follows it.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(Corvane::VpnServerListModel *serverList READ serverList CONSTANT)
    // The catalogue has not arrived yet.
    Q_PROPERTY(bool serversLoading READ serversLoading NOTIFY serversStateChanged)
    // The catalogue came back empty: it could not be loaded.
    Q_PROPERTY(bool serversFailed READ serversFailed NOTIFY serversStateChanged)

    Q_PROPERTY(bool autoConnectFailureShown READ autoConnectFailureShown NOTIFY autoConnectNoticeChanged BINDABLE
                   bindableAutoConnectFailureShown)
    // The translated failure: it follows the localizations' revision signal.
    Q_PROPERTY(QString autoConnectFailureText READ autoConnectFailureText NOTIFY autoConnectNoticeChanged)
    // Text keys of the account banner; empty while the account may connect.
    Q_PROPERTY(QString accountBlockedTitle READ accountBlockedTitle NOTIFY accountBlockedChanged)
    Q_PROPERTY(QString accountBlockedMessage READ accountBlockedMessage NOTIFY accountBlockedChanged)

public:
    static constexpr int defaultConnectingMessageInterval = 4000;
    static constexpr int defaultDurationInterval = 1000;
    // At least this wide (logical pixels), a desktop window shows two panes.
    static constexpr double twoPaneMinWidth = 720;
    // This build runs on desktop systems only.
    static constexpr bool isDesktop = true;
    // Shown in turn while connecting; fixed English texts.
    static const QStringList &connectingMessages();

    explicit VpnScreenState(QObject *parent = nullptr);
    ~VpnScreenState() override;

    VpnState *vpnState() const;
    void setVpnState(VpnState *state);
    VpnServersProvider *servers() const;
    void setServers(VpnServersProvider *servers);
    UserProfileProvider *userProfile() const;
    void setUserProfile(UserProfileProvider *profile);
    UserPositionNotifier *userPosition() const;
    void setUserPosition(UserPositionNotifier *position);
    VpnNotifier *vpnNotifier() const;
    void setVpnNotifier(VpnNotifier *notifier);
    AppLocalizations *l10n() const;
    void setL10n(AppLocalizations *texts);
    Haptics *haptics() const;
    void setHaptics(Haptics *haptics);
    ApiService *api() const;
    void setApi(ApiService *api);
    QString dataDir() const { return m_dataDir; }
    void setDataDir(const QString &dir);
    LaunchOnStartupSetting *launchEntry() const;
    void setLaunchEntry(LaunchOnStartupSetting *entry);
    void setTunnelSimulated(bool simulated);

    // Starts watching; the required objects must be set. Runs once.
    void start();
    bool isStarted() const { return m_started; }
    void classBegin() override {}
    void componentComplete() override { start(); }

    int connectingMessageInterval() const { return m_connectingMessageInterval; }
    void setConnectingMessageInterval(int ms);
    int durationInterval() const { return m_durationInterval; }
    void setDurationInterval(int ms);

    VpnConnectionStatus status() const { return m_status; }
    QBindable<VpnConnectionStatus> bindableStatus() const { return &m_status; }
    VpnConnectionStatus shownStatus() const { return m_shownStatus; }
    QBindable<VpnConnectionStatus> bindableShownStatus() const { return &m_shownStatus; }
    QString cardConnectingMessage() const { return m_cardConnectingMessage; }
    QBindable<QString> bindableCardConnectingMessage() const { return &m_cardConnectingMessage; }
    bool offerCancel() const { return m_offerCancel; }
    QBindable<bool> bindableOfferCancel() const { return &m_offerCancel; }
    bool pendingConnect() const { return m_pendingConnect; }
    QBindable<bool> bindablePendingConnect() const { return &m_pendingConnect; }
    int connectingMessageIndex() const { return m_messageIndex; }
    QBindable<int> bindableConnectingMessageIndex() const { return &m_messageIndex; }
    bool connectingMessagesRunning() const;
    int durationSeconds() const { return m_durationSeconds; }
    QVariant trafficValue() const { return m_traffic; }
    QBindable<QVariant> bindableTraffic() const { return &m_traffic; }
    std::optional<VpnServer> rememberedServer() const { return m_remembered; }
    QVariant rememberedServerValue() const;
    bool launchOnStartup() const { return m_launchOnStartup; }
    bool tunnelSimulated() const { return m_tunnelSimulated; }
    QString storageNotice() const;
    QString query() const;
    void setQuery(const QString &query);
    VpnServerListModel *serverList() const { return m_serverList; }
    bool serversLoading() const { return m_serversLoading; }
    bool serversFailed() const { return m_serversFailed; }
    bool autoConnectFailureShown() const { return m_autoConnectFailureShown; }
    QBindable<bool> bindableAutoConnectFailureShown() const { return &m_autoConnectFailureShown; }
    QString autoConnectFailureText() const;
    QString accountBlockedTitle() const { return m_blockedTitle; }
    QString accountBlockedMessage() const { return m_blockedMessage; }

    // --- The screen's operations ---------------------------------------------

    // The card's action; `status` is the watched status, not the shown one.
    QCoro::Task<> handleConnectionToggle(VpnConnectionStatus status);
    // A server row's action with the status and connected server of the moment.
    QCoro::Task<> handleServerTap(VpnServer server, VpnConnectionStatus status,
                                  std::optional<VpnServer> connectedServer);
    // The auto-connect switch; a failure goes to the caller.
    QCoro::Task<> setAutoConnect(bool enabled);
    // Sets the switch at once, keeps the flag and adds or removes the
    // application's start-up entry.
    Q_INVOKABLE void setLaunchOnStartup(bool enabled);
    // The stored flag and the user's chosen server.
    void loadPreferences();
    void startConnectingMessages();
    void stopConnectingMessages();
    // The list as the search leaves it.
    QList<VpnServer> applySearch(const QList<VpnServer> &servers) const;

    // The text shown for a failed connect.
    static QString connectErrorText(std::exception_ptr error, const AppLocalizations &texts);
    static QString connectErrorText(const VpnFailure &failure, const AppLocalizations &texts);
    // Text keys of the account banner: {title, message}, both empty for an
    // account that may connect or when no profile is known.
    static std::pair<QString, QString> accountBlockedKeys(std::optional<AccountStatus> status);

    // Two panes on a television, or on a desktop at least 720 wide; a width
    // that is not a number counts as narrower.
    Q_INVOKABLE static bool twoPane(double width, bool isTv);
    // The left pane of the two-pane layout for the width the layout has.
    Q_INVOKABLE static double leftPaneWidth(double width, bool isTv);

    // --- For QML: start an operation without waiting for it -----------------
    Q_INVOKABLE void activateCard();
    // `server` is a VpnServer value.
    Q_INVOKABLE void activateServer(const QVariant &server);
    Q_INVOKABLE void changeAutoConnect(bool enabled);
    // Loads the catalogue again after a failure.
    Q_INVOKABLE void retryServers();

Q_SIGNALS:
    void tunnelSimulatedChanged();
    void intervalsChanged();
    void statusChanged();
    void cardChanged();
    void shownStatusChanged();
    void cardConnectingMessageChanged();
    void offerCancelChanged();
    void durationChanged();
    void trafficChanged();
    void rememberedServerChanged();
    void launchOnStartupChanged();
    void queryChanged();
    void serversStateChanged();
    void autoConnectNoticeChanged();
    void storageNoticeChanged();
    void accountBlockedChanged();
    // Show a failed connect (white on red, 6 seconds).
    void connectErrorShown(const QString &text);
    // Bring the connection card into view.
    void scrollToTopRequested();

private:
    template<typename T>
    void setDependency(QPointer<T> &slot, T *value);
    // Every object it works with is handed in (and still there).
    bool hasEverything() const;
    // Started and everything it needs is still there.
    bool wired() const;
    void watch();
    void setPendingConnect(bool pending);
    void setDuration(int seconds);
    void setRemembered(const VpnServer &server);
    void advanceConnectingMessage();
    // Back to the first message; announced even when it is already up.
    void resetConnectingMessage();
    void refreshDuration();
    void refreshDurationWithSnapshot();
    void refreshDurationOnTimer();
    template<typename T>
    void announce(QProperty<T> &property, void (VpnScreenState::*changed)());
    // Derives the card and the notice from the screen's own connect.
    void bindCard();
    // Derives the status, the traffic and the notice from VpnState.
    void bindVpnState();
    void refreshServers();
    void refreshConnectedServer();
    void refreshAccount();
    void showConnectError(std::exception_ptr error);
    QCoro::Task<> connectTo(VpnServer server);
    QCoro::Task<> resolvePosition();
    void fireHaptic(Haptics::AppHaptic kind) const;

    QPointer<VpnState> m_vpnState;
    QPointer<VpnServersProvider> m_servers;
    QPointer<UserProfileProvider> m_userProfile;
    QPointer<UserPositionNotifier> m_userPosition;
    QPointer<VpnNotifier> m_notifier;
    QPointer<AppLocalizations> m_l10n;
    QPointer<Haptics> m_haptics;
    QPointer<ApiService> m_api;
    QPointer<LaunchOnStartupSetting> m_launchEntry;
    QString m_dataDir;
    bool m_tunnelSimulated = false;
    bool m_started = false;
    VpnServerListModel *m_serverList;
    QTimer *m_messageTimer;
    QTimer *m_durationTimer;
    int m_connectingMessageInterval = defaultConnectingMessageInterval;
    int m_durationInterval = defaultDurationInterval;

    QProperty<VpnConnectionStatus> m_status{VpnConnectionStatus::disconnected};
    QProperty<bool> m_pendingConnect{false};
    QProperty<int> m_messageIndex{0};
    QProperty<VpnConnectionStatus> m_shownStatus;
    QProperty<QString> m_cardConnectingMessage;
    QProperty<bool> m_offerCancel{false};
    QProperty<QVariant> m_traffic{QVariant::fromValue(nullptr)};
    QProperty<bool> m_autoConnectFailureShown{false};
    // Announce each property's changes through its NOTIFY signal.
    std::vector<QPropertyNotifier> m_notifiers;
    int m_durationSeconds = 0;
    std::optional<VpnServer> m_remembered;
    bool m_launchOnStartup = false;
    bool m_serversLoading = true;
    bool m_serversFailed = false;
    QString m_blockedTitle;
    QString m_blockedMessage;
};

} // namespace Corvane
