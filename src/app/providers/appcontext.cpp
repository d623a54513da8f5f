#include "appcontext.h"

#include "core/platform/desktopappearance.h"

#include "core/branding/brandingnotifier.h"
#include "core/branding/brandingservice.h"
#include "core/branding/brandlogoimageprovider.h"
#include "core/branding/logoimageloader.h"
#include "core/l10n/applocalizations.h"
#include "core/platform/launchonstartup.h"
#include "core/platform/pluginregistry.h"
#include "core/platform/tunnelprotection.h"
#include "core/platform/preferencesstore.h"
#include "core/router/router.h"
#include "core/worldmap/livecitylist.h"
#include "core/theme/apptheme.h"
#include "core/theme/focushighlightmode.h"
#include "core/platform/appversion.h"
#include "core/platform/hapticsink.h"
#include "core/platform/localauthenticator.h"
#include "core/platform/urllauncher.h"
#include "core/update/browserupdateopener.h"
#include "core/update/updateprompt.h"
#include "core/update/updateservice.h"
#include "providers/externallinks.h"
#include "providers/settingfollowers.h"
#include "providers/launchonstartupsetting.h"
#include "providers/authnotifier.h"
#include "providers/userprofileprovider.h"
#include "providers/vpnserversprovider.h"
#include "services/biometricservice.h"
#include "services/haptics.h"
#include "services/latencyprobe.h"
#include "providers/settingsnotifier.h"
#include "services/apiservice.h"
#include "services/ivpnservice.h"
#include "services/vpnplatform.h"
#include "services/vpnsystemcontrol.h"
#include "providers/userpositionnotifier.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnstate.h"
#include "core/platform/notificationserver.h"
#include "core/platform/trayhost.h"
#include "providers/vpnlifecyclemanager.h"
#include "services/mobilenotificationdelegate.h"
#include "services/recordingvpnnotificationsink.h"
#include "services/systemtrayservice.h"
#include "services/vpnnotificationservice.h"
#include "services/vpnnotificationsink.h"

#include <QDir>
#include <QQmlEngine>

namespace Corvane {

namespace {

const char kEngineProperty[] = "_corvane_app_context";

QCoro::Task<std::optional<UserProfile>> fetchProfile(ApiService *api)
{
    co_return co_await api->getProfile();
}

QCoro::Task<std::optional<UserProfile>> noProfile()
{
    co_return std::nullopt;
}

// The current brand name, read when asked (the tray, notifications, the host).
std::function<QString()> brandNameSource(AppContext *context)
{
    return [guard = QPointer<AppContext>(context)] {
        return guard ? guard->branding()->brandName() : Branding().brandName();
    };
}

// The brand texts the VPN adapters send to the host, read when sent.
VpnBrandTexts vpnBrandTexts(AppContext *context)
{
    QPointer<AppContext> guard(context);
    VpnBrandTexts texts;
    texts.brandName = brandNameSource(context);
    texts.vpnLabel = [guard] { return guard ? guard->branding()->vpnLabel() : Branding().vpnLabel(); };
    texts.reconnectNotice = [guard] {
        const QString key = QStringLiteral("vpnReconnectNotice");
        return guard ? guard->l10n()->translate(key)
                     : AppLocalizations::translate(key, AppLocalizations::defaultLocale, Branding().brandName());
    };
    return texts;
}

} // namespace

AppContext::AppContext(AppConfig config, PluginRegistry &plugins, HostMessenger *messenger, QObject *parent)
    : AppContext(std::move(config), plugins, messenger, Started{}, parent)
{}

AppContext::AppContext(AppConfig config, PluginRegistry &plugins, HostMessenger *messenger, Started started,
                       QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_plugins(plugins)
    , m_messenger(messenger)
    , m_apiService(started.api)
    , m_brandingService(started.branding)
    , m_vpnNotifications(std::move(started.notifications))
{
    if (!m_apiService) {
        brandingService();
        m_apiService = new ApiService(m_config.apiBaseUrl, m_plugins.plugin<PreferencesStore>(),
                                      m_plugins.plugin<SecureStore>(), this);
    }
    // The backend rejected the session: clear what belonged to it, back to
    // the sign-in screen.
    connect(m_apiService, &ApiService::sessionExpired, this, [this] {
        auth()->handleSessionExpired();
        router()->go(QStringLiteral("/login"));
    });
    // Watching input from the start: made on first use, the mode missed the
    // very key that first moved the focus, and that control showed no ring.
    focusHighlight();
}

AppContext::~AppContext()
{
    delete m_updatePrompt; // its dialog uses the opener, which goes with the context
    if (m_vpnNotifier)
        m_vpnNotifier->dispose();
    if (m_vpnService)
        m_vpnService->dispose();
    // Made on first use, so each depends only on older ones.
    // Guarded: one may take others with it.
    QList<QPointer<QObject>> made;
    for (QObject *child : children())
        made.append(child);
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        delete it->data();
}

// A client handed in was started, with its branding, by whoever made it.
QCoro::Task<> AppContext::restoreBranding()
{
    if (m_apiService->parent() == this)
        co_await brandingService()->load();
}

void AppContext::restoreSession()
{
    // Not awaited: the load goes on by itself, and the client checks after
    // each step that it is still there.
    if (m_apiService->parent() == this)
        m_apiService->init();
}

void AppContext::attach(QQmlEngine *engine, AppContext *context)
{
    engine->setProperty(kEngineProperty, QVariant::fromValue(context));
    engine->addImageProvider(BrandingNotifier::imageProviderId, new BrandLogoImageProvider(context->logoImageLoader()));
}

AppContext *AppContext::create(QQmlEngine *engine, QJSEngine *)
{
    auto *context = engine->property(kEngineProperty).value<AppContext *>();
    Q_ASSERT_X(context, "AppContext::create", "no AppContext attached to this engine");
    QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
    return context;
}

Router *AppContext::router()
{
    if (!m_router)
        m_router = new Router([api = m_apiService] { return api->isLoggedIn(); }, this);
    return m_router;
}

SettingsNotifier *AppContext::settings()
{
    if (!m_settings)
        m_settings = new SettingsNotifier(m_plugins.plugin<PreferencesStore>(), this);
    return m_settings;
}

AppLocalizations *AppContext::l10n()
{
    if (!m_l10n) {
        m_l10n = new AppLocalizations(this);
        SettingsNotifier *source = settings();
        m_l10n->setLocale(source->locale());
        connect(source, &SettingsNotifier::localeChanged, m_l10n,
                [l10n = m_l10n, source] { l10n->setLocale(source->locale()); });
    }
    return m_l10n;
}

BrandingService *AppContext::brandingService()
{
    if (!m_brandingService)
        m_brandingService = new BrandingService(m_config.apiBaseUrl, m_plugins.plugin<PreferencesStore>(), this);
    return m_brandingService;
}

BrandingNotifier *AppContext::branding()
{
    if (!m_branding) {
        BrandingNotifier::Session session{
            [api = m_apiService] { return api->accessToken(); },
            [api = m_apiService] { return api->refreshedAccessToken(); },
        };
        m_branding = new BrandingNotifier(brandingService(), logoImageLoader(), std::move(session), this);
        // Every text says the brand's name.
        AppLocalizations *texts = l10n();
        texts->setBrandName(m_branding->brandName());
        connect(m_branding, &BrandingNotifier::brandingChanged, texts,
                [texts, branding = m_branding] { texts->setBrandName(branding->brandName()); });
    }
    return m_branding;
}

LogoImageLoader *AppContext::logoImageLoader()
{
    if (!m_logoImageLoader) {
        const QString cacheDir = QDir(m_config.effectiveDataDir()).filePath(QStringLiteral("cache/logos"));
        m_logoImageLoader = new LogoImageLoader(cacheDir, this);
    }
    return m_logoImageLoader;
}

std::shared_ptr<VpnSystemControl> AppContext::vpnSystemControl()
{
    if (!m_vpnSystemControl) {
        const TunnelProtection *protection = m_plugins.plugin<TunnelProtection>();
        const VpnControlKind kind = protection ? protection->controlKind : VpnControlKind::ios;
        m_vpnSystemControl = createPlatformVpnSystemControl(m_messenger.data(), kind, vpnBrandTexts(this));
    }
    return m_vpnSystemControl;
}

IVpnService *AppContext::vpnService()
{
    if (!m_vpnService) {
        m_vpnService =
            createPlatformVpnService(vpnSystemControl(), m_messenger.data(), m_plugins.plugin<PreferencesStore>(),
                                     m_config, vpnBrandTexts(this), this);
        m_vpnService->initialize(); // not awaited: operations wait for it themselves
    }
    return m_vpnService;
}

UserPositionNotifier *AppContext::userPosition()
{
    if (!m_userPosition)
        m_userPosition =
            new UserPositionNotifier(m_apiService, m_plugins.plugin<PreferencesStore>(), vpnService(), this);
    return m_userPosition;
}

VpnState *AppContext::vpnState()
{
    if (!m_vpnState)
        m_vpnState = new VpnState(vpnService(), userPosition(), this);
    return m_vpnState;
}

std::shared_ptr<VpnNotificationSink> AppContext::vpnNotifications()
{
    if (m_vpnNotifications)
        return m_vpnNotifications;
    if (VpnNotificationSink *registered = m_plugins.plugin<VpnNotificationSink>()) {
        m_vpnNotifications =
            std::shared_ptr<VpnNotificationSink>(registered, [](VpnNotificationSink *) {}); // the registry owns it
    } else if (NotificationServer *server = m_plugins.plugin<NotificationServer>()) {
        auto service = std::make_shared<VpnNotificationService>();
        service->setDelegate(new MobileNotificationDelegate(server, brandNameSource(this), this));
        m_notificationService = service.get();
        m_vpnNotifications = std::move(service);
    } else {
        m_vpnNotifications = std::make_shared<RecordingVpnNotificationSink>();
    }
    return m_vpnNotifications;
}

VpnNotificationService *AppContext::notificationService()
{
    vpnNotifications();
    return m_notificationService;
}

SystemTrayService *AppContext::tray()
{
    if (!m_tray)
        m_tray = new SystemTrayService(
            m_plugins.plugin<TrayHost>(),
            [guard = QPointer<AppContext>(this)] { return guard ? guard->branding()->state() : Branding(); }, this);
    return m_tray;
}

VpnLifecycleManager *AppContext::lifecycle()
{
    if (!m_lifecycle) {
        VpnLifecycleManager::Collaborators collaborators;
        collaborators.vpn = vpnNotifier();
        collaborators.vpnState = vpnState();
        collaborators.tray = tray();
        collaborators.api = m_apiService;
        collaborators.profile = userProfile();
        collaborators.auth = auth();
        collaborators.branding = branding();
        m_lifecycle = new VpnLifecycleManager(collaborators, this);
    }
    return m_lifecycle;
}

LaunchOnStartupSetting *AppContext::launchOnStartup()
{
    if (!m_launchOnStartup)
        m_launchOnStartup =
            new LaunchOnStartupSetting(m_plugins.plugin<PreferencesStore>(), m_plugins.plugin<LaunchOnStartup>(), this);
    return m_launchOnStartup;
}

bool AppContext::tunnelSimulated() const
{
    const TunnelProtection *protection = m_plugins.plugin<TunnelProtection>();
    return protection && protection->simulated;
}

bool AppContext::tunnelEnforcesKillSwitch() const
{
    const TunnelProtection *protection = m_plugins.plugin<TunnelProtection>();
    return protection && protection->enforcesKillSwitch;
}

VpnNotifier *AppContext::vpnNotifier()
{
    if (!m_vpnNotifier) {
        VpnNotifier::Collaborators collaborators;
        collaborators.api = m_apiService;
        collaborators.service = vpnService();
        collaborators.systemControl = vpnSystemControl();
        collaborators.servers = vpnServers();
        collaborators.position = userPosition();
        collaborators.profile = userProfile();
        collaborators.settings = settings();
        collaborators.preferences = m_plugins.plugin<PreferencesStore>();
        collaborators.notifications = vpnNotifications();
        collaborators.haptics = haptics();
        branding(); // puts the brand name into the texts
        collaborators.texts = l10n();
        collaborators.vpnState = vpnState();
        const AppVersion version = AppVersion::fromPlatform();
        collaborators.clientVersion = version.version + QLatin1Char('+') + QString::number(version.build);
        m_vpnNotifier = new VpnNotifier(std::move(collaborators), this);
    }
    return m_vpnNotifier;
}

AppTheme *AppContext::theme()
{
    if (!m_theme) {
        BrandingNotifier *source = branding();
        SettingsNotifier *preferences = settings();
        m_theme =
            new AppTheme(source->state(), preferences->themeModeName(), m_plugins.plugin<DesktopAppearance>(), this);
        connect(source, &BrandingNotifier::brandingChanged, m_theme,
                [theme = m_theme, source] { theme->setBranding(source->state()); });
        connect(preferences, &SettingsNotifier::themeModeChanged, m_theme,
                [theme = m_theme, preferences] { theme->setMode(preferences->themeModeName()); });
    }
    return m_theme;
}

FocusHighlightMode *AppContext::focusHighlight()
{
    if (!m_focusHighlight)
        m_focusHighlight = new FocusHighlightMode(this);
    return m_focusHighlight;
}

AuthNotifier *AppContext::auth()
{
    if (!m_auth) {
        m_auth = new AuthNotifier(m_apiService, branding(), userProfile(), vpnServers(), this);
        // The controller is obtained only when a sign-out needs it.
        m_auth->setVpnSignOutCleanup([this] { return vpnNotifier()->clearForSignOut(); });
    }
    return m_auth;
}

UserProfileProvider *AppContext::userProfile()
{
    if (!m_userProfile) {
        m_userProfile = new UserProfileProvider(
            [api = m_apiService]() -> QCoro::Task<std::optional<UserProfile>> {
                return api->isLoggedIn() ? fetchProfile(api) : noProfile();
            },
            this);
    }
    return m_userProfile;
}

VpnServersProvider *AppContext::vpnServers()
{
    if (!m_vpnServers) {
        m_vpnServers = new VpnServersProvider([api = m_apiService] { return api->vpnServers(); },
                                              std::make_shared<LatencyProbe>(), this);
    }
    return m_vpnServers;
}

Haptics *AppContext::haptics()
{
    if (!m_haptics) {
        m_haptics = new Haptics(m_plugins.plugin<HapticSink>(), this);
        followVibrationSetting(m_haptics, settings());
    }
    return m_haptics;
}

BiometricService *AppContext::biometricService()
{
    if (!m_biometricService) {
        m_biometricService = std::make_unique<BiometricService>(m_plugins.plugin<LocalAuthenticator>(),
                                                                m_plugins.plugin<PreferencesStore>());
    }
    return m_biometricService.get();
}

QString AppContext::appVersionLabel() const
{
    return AppVersion::fromPlatform().label();
}

LiveCityList *AppContext::worldMapCities()
{
    if (!m_worldMapCities)
        m_worldMapCities = new LiveCityList(m_config.apiBaseUrl, this);
    return m_worldMapCities;
}

ExternalLinks *AppContext::links()
{
    if (!m_links)
        m_links = new ExternalLinks(m_plugins.plugin<UrlLauncher>(), this);
    return m_links;
}

UpdateService *AppContext::updateService()
{
    if (!m_updateService) {
        UpdateService::Config config;
        config.baseUrl = m_config.apiBaseUrl;
        m_updateService = new UpdateService(std::move(config), m_plugins.plugin<PreferencesStore>(), this);
    }
    return m_updateService;
}

UpdatePrompt *AppContext::updatePrompt()
{
    if (!m_updatePrompt) {
        m_updateOpener = std::make_unique<BrowserUpdateOpener>(m_plugins.plugin<UrlLauncher>());
        m_updatePrompt = new UpdatePrompt(updateService(), m_updateOpener.get(), this);
    }
    return m_updatePrompt;
}

} // namespace Corvane
