#pragma once

#include "models/vpnenums.h"
#include "models/vpnserver.h"
#include "models/userprofile.h"
#include "providers/appcontext.h"
#include "services/haptics.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>

class AppLocalizations;
class QTimer;
class VpnFailure;
class VpnServerListModel;

// What the VPN screen decides rather than draws: what its connection card
// shows, the connect and disconnect paths of the card and of the server rows
// (one connect of its own at a time), the rotating connecting messages, the
// once-a-second duration and traffic refresh, the searched server list, the
// two quick switches and the account and auto-connect notices. The page owns
// it, so work that finishes after the page is gone is dropped with it.
class VpnScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("screens/vpnserverlistmodel.h")
    // Where everything comes from; set once by the page.
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    // Milliseconds between two connecting messages, and between two duration refreshes.
    Q_PROPERTY(int connectingMessageInterval READ connectingMessageInterval WRITE setConnectingMessageInterval NOTIFY
                   intervalsChanged)
    Q_PROPERTY(int durationInterval READ durationInterval WRITE setDurationInterval NOTIFY intervalsChanged)

    // The connection status as the screen watches it.
    Q_PROPERTY(VpnEnums::VpnConnectionStatus status READ status NOTIFY statusChanged)
    // What the card shows: `connecting` while this screen's own connect runs.
    Q_PROPERTY(VpnEnums::VpnConnectionStatus shownStatus READ shownStatus NOTIFY cardChanged)
    // The rotating message while connecting; empty otherwise.
    Q_PROPERTY(QString cardConnectingMessage READ cardConnectingMessage NOTIFY cardChanged)
    // A connect this screen did not start (auto-connect) can be cancelled from the card.
    Q_PROPERTY(bool offerCancel READ offerCancel NOTIFY cardChanged)
    Q_PROPERTY(bool pendingConnect READ pendingConnect NOTIFY cardChanged)
    Q_PROPERTY(int connectingMessageIndex READ connectingMessageIndex NOTIFY cardChanged)
    Q_PROPERTY(int durationSeconds READ durationSeconds NOTIFY durationChanged)
    // An object with `uploaded` and `downloaded` texts, or null.
    Q_PROPERTY(QVariant traffic READ trafficValue NOTIFY trafficChanged)
    // The server the card's connect uses (a VpnServer), or undefined.
    Q_PROPERTY(QVariant rememberedServer READ rememberedServerValue NOTIFY rememberedServerChanged)
    Q_PROPERTY(bool launchOnStartup READ launchOnStartup NOTIFY launchOnStartupChanged)
    // The host's tunnels only simulate a connection: no traffic is protected.
    Q_PROPERTY(bool tunnelSimulated READ tunnelSimulated NOTIFY contextChanged)
    // Why the sign-in ends with this run (the data folder cannot be
    // written), naming the folder; empty while it is stored.
    Q_PROPERTY(QString storageNotice READ storageNotice NOTIFY storageNoticeChanged)

    // The search field's text; the list follows it.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(VpnServerListModel *serverList READ serverList CONSTANT)
    // The catalogue has not arrived yet.
    Q_PROPERTY(bool serversLoading READ serversLoading NOTIFY serversStateChanged)
    // The catalogue came back empty: it could not be loaded.
    Q_PROPERTY(bool serversFailed READ serversFailed NOTIFY serversStateChanged)

    Q_PROPERTY(bool autoConnectFailureShown READ autoConnectFailureShown NOTIFY autoConnectNoticeChanged)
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

    AppContext *context() const { return m_context; }
    void setContext(AppContext *context);
    int connectingMessageInterval() const { return m_connectingMessageInterval; }
    void setConnectingMessageInterval(int ms);
    int durationInterval() const { return m_durationInterval; }
    void setDurationInterval(int ms);

    VpnConnectionStatus status() const { return m_status; }
    VpnConnectionStatus shownStatus() const;
    QString cardConnectingMessage() const;
    bool offerCancel() const;
    bool pendingConnect() const { return m_pendingConnect; }
    int connectingMessageIndex() const { return m_messageIndex; }
    bool connectingMessagesRunning() const;
    int durationSeconds() const { return m_durationSeconds; }
    QVariant trafficValue() const { return m_traffic; }
    std::optional<VpnServer> rememberedServer() const { return m_remembered; }
    QVariant rememberedServerValue() const;
    bool launchOnStartup() const { return m_launchOnStartup; }
    bool tunnelSimulated() const;
    QString storageNotice() const;
    QString query() const;
    void setQuery(const QString &query);
    VpnServerListModel *serverList() const { return m_serverList; }
    bool serversLoading() const { return m_serversLoading; }
    bool serversFailed() const { return m_serversFailed; }
    bool autoConnectFailureShown() const;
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
    void contextChanged();
    void intervalsChanged();
    void statusChanged();
    void cardChanged();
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
    void watch();
    void setPendingConnect(bool pending);
    void setDuration(int seconds);
    void setRemembered(const VpnServer &server);
    void advanceConnectingMessage();
    void refreshDuration();
    void refreshStatus();
    void refreshServers();
    void refreshConnectedServer();
    void refreshAccount();
    void showConnectError(std::exception_ptr error);
    QCoro::Task<> connectTo(VpnServer server);
    QCoro::Task<> connectToNearest();
    QCoro::Task<> resolvePosition();
    void fireHaptic(Haptics::AppHaptic kind) const;

    QPointer<AppContext> m_context;
    VpnServerListModel *m_serverList;
    QTimer *m_messageTimer;
    QTimer *m_durationTimer;
    int m_connectingMessageInterval = defaultConnectingMessageInterval;
    int m_durationInterval = defaultDurationInterval;

    VpnConnectionStatus m_status = VpnConnectionStatus::disconnected;
    bool m_pendingConnect = false;
    int m_messageIndex = 0;
    int m_durationSeconds = 0;
    QVariant m_traffic;
    std::optional<VpnServer> m_remembered;
    bool m_launchOnStartup = false;
    bool m_serversLoading = true;
    bool m_serversFailed = false;
    QString m_blockedTitle;
    QString m_blockedMessage;
};
