#pragma once

#include "corvaneappexport.h"
#include "models/userprofile.h"
#include "models/vpnenums.h"
#include "models/vpnserver.h"
#include "models/wgtunnelconfig.h"
#include "providers/vpncontroller/connectattempt.h"
#include "providers/vpncontroller/vpnnotifiertiming.h"
#include "providers/vpncontroller/vpnsessions.h"
#include "providers/vpncontroller/engineswitch.h"
#include "providers/vpncontroller/tunnelstatusfollower.h"
#include "providers/vpncontroller/vpnconnector.h"
#include "providers/vpncontroller/vpnoptionscontrol.h"
#include "providers/vpncontroller/vpnsystemcalls.h"
#include "providers/vpncontroller/vpntargetchoice.h"
#include "providers/vpncontroller/vpntargets.h"
#include "providers/operationstate.h"
#include "providers/vpnoptions.h"
#include "services/deviceidstore.h"
#include "services/haptics.h"
#include "services/vpnfailure.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace Corvane {

class ApiService;
class AppLocalizations;
class ConnectionNotices;
class VpnRecovery;
class IVpnService;
class PreferencesStore;
class SettingsNotifier;
class UserPositionNotifier;
class UserProfileProvider;
class VpnNotificationSink;
class VpnServersProvider;
class VpnState;
struct VpnSnapshot;
class VpnSystemControl;

// The VPN controller: every decision about connecting. Screens, tray and
// lifecycle code ask it to connect or disconnect; it checks the account, asks
// the backend for a WireGuard session, has the VPN service bring the tunnel
// up, keeps the system's VPN configuration (on-demand, kill switch) in step
// with the user's options, posts the notifications and haptics that follow
// the status, connects by itself when the user wants that, and recovers when
// the tunnel cannot come back.
//
// Note: connect() and disconnect() hide QObject's functions of the same name;
// use QObject::connect / QObject::disconnect for signals.
class CORVANE_APP_TESTS_EXPORT VpnNotifier : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")
    Q_PROPERTY(Corvane::OperationState::State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY stateChanged)
    // The failed operation's message.
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)

public:
    using State = OperationState::State;

    // What the controller works with. `api`, `service`, `servers` and
    // `settings` are required; the others may be null.
    struct Collaborators
    {
        ApiService *api = nullptr;
        IVpnService *service = nullptr;
        std::shared_ptr<VpnSystemControl> systemControl;
        VpnServersProvider *servers = nullptr;
        UserPositionNotifier *position = nullptr;
        UserProfileProvider *profile = nullptr;
        SettingsNotifier *settings = nullptr;
        PreferencesStore *preferences = nullptr;
        std::shared_ptr<VpnNotificationSink> notifications;
        Haptics *haptics = nullptr;
        AppLocalizations *texts = nullptr;
        // Holds the shared auto-connect failure value.
        VpnState *vpnState = nullptr;
        // Application version and build number joined by "+"; none when unknown.
        std::optional<QString> clientVersion;
        // Random bytes for the device id; the system's secure generator when unset.
        DeviceIdStore::ByteSource randomBytes;
    };

    static inline const QString connectFailedMessage =
        QStringLiteral("The VPN could not connect. Please try again in a moment.");
    static inline const QString noProfileMessage = QStringLiteral("The server did not return a VPN profile.");
    static inline const QString tunnelDidNotStartMessage = QStringLiteral("The VPN tunnel did not start");

    // Subscribes to the service's status, installs the network-error hint
    // and the notifications' disconnect action, and runs syncAndRecover()
    // right after construction.
    explicit VpnNotifier(Collaborators collaborators, QObject *parent = nullptr, VpnNotifierTiming timing = {});
    ~VpnNotifier() override;

    State state() const { return m_operation.state(); }
    bool isBusy() const { return m_operation.isBusy(); }
    QString error() const { return m_operation.error(); }

    // --- Connect and disconnect ---------------------------------------------

    // Connects to `server`. `manual`: asked for by the user (clears the
    // auto-connect pause); `remember`: becomes the last server; `autoPicked`:
    // chosen automatically, not by the user. Completes when the tunnel is up,
    // or the attempt was cancelled or superseded by a newer one; throws the
    // failure.
    QCoro::Task<ConnectOutcome> connect(VpnServer server, bool manual = true, bool remember = true,
                                        bool autoPicked = false);
    // Stops the tunnel and tells the backend. Never throws.
    QCoro::Task<> disconnect(bool userInitiated = true);
    // A disconnect is still running (a user's, a sign-out's, a kill switch change's);
    // disconnectsFinished() follows the last one, on a later turn of the event loop.
    bool isDisconnecting() const { return m_disconnects > 0; }
    // The server the user chose last; none when the last one was picked automatically.
    std::optional<VpnServer> chosenServer() const;
    // The last server connected to with remembering on.
    std::optional<VpnServer> lastServer() const;
    // Fetches the server list again and replaces the shown one when it changed.
    QCoro::Task<> refreshServers();
    // Disconnects and forgets the user's VPN configuration and VPN preferences.
    QCoro::Task<> clearForSignOut();
    // Stops timers and listening; the controller does nothing afterwards.
    void dispose();
    bool isDisposed() const { return m_disposed; }
    // The family of the system VPN control the controller works with.
    VpnControlKind controlKind() const;

    // --- Auto-connect, kill switch and recovery -------------------------------

    // The options as the system and the stored wishes agree on them; writes
    // the agreed values back into the settings.
    QCoro::Task<VpnOptions> readOptions();
    QCoro::Task<AutoConnectOutcome> setAutoConnect(bool enabled);
    // Drops a running tunnel, changes the configuration and reconnects to the
    // same server; throws the system's error after the reconnect.
    QCoro::Task<> setKillSwitch(bool enabled);
    // Connects to the automatic target; throws NoVpnServerException without one.
    QCoro::Task<> quickConnect();
    // The VPN card's connect: the screen's remembered server, else the
    // nearest of the servers it shows (of the whole list when it shows none);
    // throws NoVpnServerException when none can be picked.
    QCoro::Task<> quickConnectAmong(QList<VpnServer> shown, std::optional<VpnServer> remembered);
    // At start and on every resume: recover from a reported tunnel failure,
    // sync the status, and auto-connect when wanted.
    QCoro::Task<> syncAndRecover();
    // Stops the VPN and alerts the user when the account is not active.
    QCoro::Task<> enforceAccountStatus(UserProfile profile);
    QCoro::Task<bool> openSystemVpnSettings();

    // The failure of automatic work the screens show; none when there is none.
    const std::optional<VpnFailure> &autoConnectFailure() const { return m_options.failure(); }

    // While the tunnel hangs in `connecting`: the text that replaces the
    // backend's network-error messages.
    std::optional<QString> networkErrorHint() const;

    // --- For QML: start an operation; `state` and `error` tell how it went ---
    Q_INVOKABLE void startConnect(const QVariant &server, bool autoPicked = false);
    Q_INVOKABLE void startDisconnect();
    Q_INVOKABLE void startQuickConnect();
    // The chosen server as a VpnServer, or undefined.
    Q_INVOKABLE QVariant chosenServerValue() const;

    // The platform ("linux", "macos"), or it, "/" and the version when that is known.
    QString clientTag() const;
    static QString clientTag(const std::optional<QString> &clientVersion);
    // The code alone, or code ":" and the first 60 characters of the folded detail.
    static QString skipReason(const QString &code, const std::optional<QString> &detail);

Q_SIGNALS:
    void stateChanged();
    // A syncAndRecover() has finished.
    void syncFinished();
    // No disconnect runs any more.
    void disconnectsFinished();

private:
    void setState(State state, const QString &error = {});

    // What the parts are handed; declared first so that it outlives them.
    const VpnNotifierTiming m_timing;
    ApiService *const m_api;
    const QPointer<IVpnService> m_service;
    const QPointer<SettingsNotifier> m_settings;
    PreferencesStore *const m_preferences;
    const QPointer<VpnState> m_vpnState;
    // Application version and build number joined by "+"; none when unknown.
    const std::optional<QString> m_clientVersion;
    VpnSystemCalls m_system;
    ConnectAttempt m_attempt;
    bool m_disposed = false;
    // The arming that follows a tunnel coming up, while it runs.
    QFuture<void> m_tunnelUp;

    // The parts, each handed the few of the above and of each other it uses.
    ConnectionNotices *m_notices;
    VpnTargets m_targets;
    VpnSessions m_sessions;
    VpnOptionsControl m_options;
    EngineSwitch m_engineSwitch;
    VpnConnector m_connector;
    VpnRecovery *m_recovery;
    TunnelStatusFollower m_statusFollower;

    OperationState m_operation;

    bool m_syncedOnce = false;
    // Disconnects still running.
    int m_disconnects = 0;
};

} // namespace Corvane
