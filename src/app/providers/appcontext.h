#pragma once

#include "corvaneappexport.h"
#include "core/platform/appconfig.h"
#include "core/platform/deviceprofile.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The property types of the layers below, complete for the meta-object code.
Q_MOC_INCLUDE("core/branding/brandingnotifier.h")
Q_MOC_INCLUDE("core/l10n/applocalizations.h")
Q_MOC_INCLUDE("core/router/router.h")
Q_MOC_INCLUDE("core/theme/apptheme.h")
Q_MOC_INCLUDE("core/theme/focushighlightmode.h")
Q_MOC_INCLUDE("core/update/updateprompt.h")
Q_MOC_INCLUDE("core/update/updateservice.h")
Q_MOC_INCLUDE("core/worldmap/livecitylist.h")
Q_MOC_INCLUDE("services/apiservice.h")
Q_MOC_INCLUDE("services/biometricservice.h")
Q_MOC_INCLUDE("services/haptics.h")

#include "hostmessenger.h"
class QJSEngine;
class QQmlEngine;

namespace Corvane {

class ApiService;
class PluginRegistry;
class Router;
class LiveCityList;
class AuthNotifier;
class BiometricService;
class Haptics;
class UserProfileProvider;
class VpnServersProvider;
class AppLocalizations;
class SettingsNotifier;
class BrandingNotifier;
class BrandingService;
class LogoImageLoader;
class AppTheme;
class FocusHighlightMode;
class IVpnService;
class LaunchOnStartupSetting;
class VpnSystemControl;
class UserPositionNotifier;
class VpnNotificationSink;
class VpnNotificationService;
class SystemTrayService;
class VpnLifecycleManager;
class VpnNotifier;
class VpnState;
class BrowserUpdateOpener;
class ExternalLinks;
class UpdatePrompt;
class UpdateService;

// The composition root: owns every process-wide service and state holder,
// creates each once, on first use, and wires them together. It holds no
// logic of its own. QML reaches
// it as the singleton `AppContext`, bound to the engine it was attached to.
class CORVANE_APP_TESTS_EXPORT AppContext : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Corvane::Router *router READ router CONSTANT)
    Q_MOC_INCLUDE("core/worldmap/livecitylist.h")
    Q_PROPERTY(Corvane::LiveCityList *worldMapCities READ worldMapCities CONSTANT)
    Q_MOC_INCLUDE("providers/authnotifier.h")
    Q_MOC_INCLUDE("providers/userprofileprovider.h")
    Q_MOC_INCLUDE("providers/vpnserversprovider.h")
    Q_PROPERTY(Corvane::AuthNotifier *auth READ auth CONSTANT)
    Q_PROPERTY(Corvane::UserProfileProvider *userProfile READ userProfile CONSTANT)
    Q_PROPERTY(Corvane::VpnServersProvider *vpnServers READ vpnServers CONSTANT)
    Q_MOC_INCLUDE("providers/userpositionnotifier.h")
    Q_MOC_INCLUDE("providers/launchonstartupsetting.h")
    Q_MOC_INCLUDE("services/apiservice.h")
    Q_PROPERTY(Corvane::UserPositionNotifier *userPosition READ userPosition CONSTANT)
    Q_PROPERTY(Corvane::ApiService *api READ apiService CONSTANT)
    Q_PROPERTY(Corvane::LaunchOnStartupSetting *launchOnStartup READ launchOnStartup CONSTANT)
    // Where every file of the run is written.
    Q_PROPERTY(QString dataDir READ dataDir CONSTANT)
    // The host's tunnels only simulate a connection.
    Q_PROPERTY(bool tunnelSimulated READ tunnelSimulated CONSTANT)
    // The host's tunnels block traffic outside them when the kill switch is on.
    Q_PROPERTY(bool tunnelEnforcesKillSwitch READ tunnelEnforcesKillSwitch CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersionLabel CONSTANT)
    Q_MOC_INCLUDE("providers/settingsnotifier.h")
    Q_MOC_INCLUDE("core/l10n/applocalizations.h")
    Q_PROPERTY(Corvane::SettingsNotifier *settings READ settings CONSTANT)
    Q_PROPERTY(Corvane::AppLocalizations *l10n READ l10n CONSTANT)
    Q_MOC_INCLUDE("core/branding/brandingnotifier.h")
    Q_PROPERTY(Corvane::BrandingNotifier *branding READ branding CONSTANT)
    Q_MOC_INCLUDE("core/theme/apptheme.h")
    Q_MOC_INCLUDE("core/theme/focushighlightmode.h")
    Q_PROPERTY(Corvane::AppTheme *theme READ theme CONSTANT)
    Q_PROPERTY(Corvane::FocusHighlightMode *focusHighlight READ focusHighlight CONSTANT)
    Q_MOC_INCLUDE("providers/vpnstate.h")
    Q_MOC_INCLUDE("providers/vpnnotifier.h")
    Q_PROPERTY(Corvane::VpnState *vpnState READ vpnState CONSTANT)
    Q_PROPERTY(Corvane::VpnNotifier *vpnNotifier READ vpnNotifier CONSTANT)
    Q_PROPERTY(bool isTv READ isTv CONSTANT)
    Q_MOC_INCLUDE("services/biometricservice.h")
    Q_MOC_INCLUDE("services/haptics.h")
    Q_MOC_INCLUDE("providers/externallinks.h")
    Q_MOC_INCLUDE("core/update/updateservice.h")
    Q_MOC_INCLUDE("core/update/updateprompt.h")
    Q_PROPERTY(Corvane::BiometricService *biometrics READ biometricService CONSTANT)
    Q_PROPERTY(Corvane::Haptics *haptics READ haptics CONSTANT)
    Q_PROPERTY(Corvane::ExternalLinks *links READ links CONSTANT)
    Q_PROPERTY(Corvane::UpdateService *updates READ updateService CONSTANT)
    Q_PROPERTY(Corvane::UpdatePrompt *updatePrompt READ updatePrompt CONSTANT)

public:
    // What a caller has already made and started (tests): the context uses
    // these very instances instead of making its own.
    struct Started
    {
        // The started, initialised client; required.
        ApiService *api = nullptr;
        // The branding restored for the first frame; the context makes its
        // own when none is given.
        BrandingService *branding = nullptr;
        // The platform's notification service; when none is given, the one
        // in the plug-in registry, else a recorder.
        std::shared_ptr<VpnNotificationSink> notifications;
    };

    // Makes its own branding service and API client; restoreBranding() and
    // restoreSession() start them.
    AppContext(AppConfig config, PluginRegistry &plugins, HostMessenger *messenger, QObject *parent = nullptr);
    AppContext(AppConfig config, PluginRegistry &plugins, HostMessenger *messenger, Started started,
               QObject *parent = nullptr);
    // What it made goes newest first: nothing outlives what it uses.
    ~AppContext() override;

    // Before anything is shown: the cached branding for the first frame.
    // Only what the context made itself is started here (as below).
    QCoro::Task<> restoreBranding();
    // Behind the first frame: the stored sign-in, which decides where the
    // splash screen goes (it waits for it). Not awaited by anyone.
    void restoreSession();

    static void attach(QQmlEngine *engine, AppContext *context);
    static AppContext *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    const AppConfig &config() const { return m_config; }
    PluginRegistry &plugins() const { return m_plugins; }
    HostMessenger *messenger() const { return m_messenger; }
    ApiService *apiService() const { return m_apiService; }
    Router *router();
    // The provider's public server locations for the world map, loaded once.
    LiveCityList *worldMapCities();
    // The sign-in state.
    AuthNotifier *auth();
    // The signed-in user's profile.
    UserProfileProvider *userProfile();
    // The server catalogue with latencies and the display list.
    VpnServersProvider *vpnServers();
    Haptics *haptics();
    BiometricService *biometricService();
    QString appVersionLabel() const;
    SettingsNotifier *settings();
    // Follows the settings' locale.
    AppLocalizations *l10n();
    // The branding service of the process (the entry point's; one of our own
    // when none was handed in).
    BrandingService *brandingService();
    // The branding and its logo as the user interface shows them.
    BrandingNotifier *branding();
    // Logo downloads, kept in the on-disk cache under the data dir.
    LogoImageLoader *logoImageLoader();
    // The palette and theme of the current branding and theme mode.
    AppTheme *theme();
    // Whether focus rings show (keyboard navigation).
    FocusHighlightMode *focusHighlight();
    // The system VPN control (host channel), shared by the VPN service and controller.
    std::shared_ptr<VpnSystemControl> vpnSystemControl();
    // The VPN service; created on first use and initialising in the background.
    IVpnService *vpnService();
    // Roughly where the user is (for the nearest server).
    UserPositionNotifier *userPosition();
    // The shared VPN values the screens watch: status, server, addresses, engine, failure, position.
    VpnState *vpnState();
    // The VPN controller.
    VpnNotifier *vpnNotifier();
    // The screens' television forms; never on the desktop.
    bool isTv() const { return DeviceProfile::detect().isTv; }
    // The notifications of VPN events: the one handed in or registered, else
    // the platform's notification server, else a recorder.
    std::shared_ptr<VpnNotificationSink> vpnNotifications();
    // The same service when it goes through the platform's notification
    // server (it is started by the entry point); none otherwise.
    VpnNotificationService *notificationService();
    // The tray icon and its menu; shown once the entry point starts it.
    SystemTrayService *tray();
    // Refreshes and account checks when the application becomes active.
    VpnLifecycleManager *lifecycle();
    // The launch-on-startup wish and the platform's start-up entry.
    LaunchOnStartupSetting *launchOnStartup();
    QString dataDir() const { return m_config.effectiveDataDir(); }
    bool tunnelSimulated() const;
    bool tunnelEnforcesKillSwitch() const;
    // Opening and copying the reseller's contacts.
    ExternalLinks *links();
    // The update check and the offer of a newer build.
    UpdateService *updateService();
    UpdatePrompt *updatePrompt();

private:
    AppConfig m_config;
    PluginRegistry &m_plugins;
    QPointer<HostMessenger> m_messenger;
    ApiService *m_apiService;
    BrandingService *m_brandingService = nullptr;
    LaunchOnStartupSetting *m_launchOnStartup = nullptr;
    Router *m_router = nullptr;
    LiveCityList *m_worldMapCities = nullptr;
    AuthNotifier *m_auth = nullptr;
    UserProfileProvider *m_userProfile = nullptr;
    VpnServersProvider *m_vpnServers = nullptr;
    Haptics *m_haptics = nullptr;
    std::unique_ptr<BiometricService> m_biometricService;
    SettingsNotifier *m_settings = nullptr;
    AppLocalizations *m_l10n = nullptr;
    BrandingNotifier *m_branding = nullptr;
    LogoImageLoader *m_logoImageLoader = nullptr;
    AppTheme *m_theme = nullptr;
    FocusHighlightMode *m_focusHighlight = nullptr;
    std::shared_ptr<VpnSystemControl> m_vpnSystemControl;
    IVpnService *m_vpnService = nullptr;
    UserPositionNotifier *m_userPosition = nullptr;
    VpnState *m_vpnState = nullptr;
    VpnNotifier *m_vpnNotifier = nullptr;
    std::shared_ptr<VpnNotificationSink> m_vpnNotifications;
    VpnNotificationService *m_notificationService = nullptr;
    SystemTrayService *m_tray = nullptr;
    VpnLifecycleManager *m_lifecycle = nullptr;
    ExternalLinks *m_links = nullptr;
    UpdateService *m_updateService = nullptr;
    std::unique_ptr<BrowserUpdateOpener> m_updateOpener;
    UpdatePrompt *m_updatePrompt = nullptr;
};

} // namespace Corvane
