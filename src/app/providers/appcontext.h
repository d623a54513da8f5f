#pragma once

#include "core/platform/appconfig.h"

#include <QObject>

#include <memory>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class ApiService;
#include "hostmessenger.h"
class PluginRegistry;
class QJSEngine;
class QQmlEngine;
class Router;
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

// The composition root: creates each shared value and state holder once, on
// first use, and wires them together. It holds no logic of its own. QML reaches
// it as the singleton `AppContext`, bound to the engine it was attached to.
class AppContext : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Router *router READ router CONSTANT)
    Q_MOC_INCLUDE("providers/authnotifier.h")
    Q_MOC_INCLUDE("providers/userprofileprovider.h")
    Q_MOC_INCLUDE("providers/vpnserversprovider.h")
    Q_PROPERTY(AuthNotifier *auth READ auth CONSTANT)
    Q_PROPERTY(UserProfileProvider *userProfile READ userProfile CONSTANT)
    Q_PROPERTY(VpnServersProvider *vpnServers READ vpnServers CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersionLabel CONSTANT)
    Q_MOC_INCLUDE("providers/settingsnotifier.h")
    Q_MOC_INCLUDE("core/l10n/applocalizations.h")
    Q_PROPERTY(SettingsNotifier *settings READ settings CONSTANT)
    Q_PROPERTY(AppLocalizations *l10n READ l10n CONSTANT)
    Q_MOC_INCLUDE("core/branding/brandingnotifier.h")
    Q_PROPERTY(BrandingNotifier *branding READ branding CONSTANT)

public:
    // `apiService` is the started, initialised client; the context uses that
    // very instance instead of creating its own.
    AppContext(AppConfig config, PluginRegistry &plugins, HostMessenger *messenger, ApiService *apiService,
               QObject *parent = nullptr);
    ~AppContext() override;

    static void attach(QQmlEngine *engine, AppContext *context);
    static AppContext *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    const AppConfig &config() const { return m_config; }
    PluginRegistry &plugins() const { return m_plugins; }
    HostMessenger *messenger() const { return m_messenger; }
    ApiService *apiService() const { return m_apiService; }
    Router *router();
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
    // when the context runs without it).
    BrandingService *brandingService();
    // The branding and its logo as the user interface shows them.
    BrandingNotifier *branding();
    // Logo downloads, kept in the on-disk cache under the data dir.
    LogoImageLoader *logoImageLoader();

private:
    AppConfig m_config;
    PluginRegistry &m_plugins;
    QPointer<HostMessenger> m_messenger;
    ApiService *m_apiService;
    Router *m_router = nullptr;
    AuthNotifier *m_auth = nullptr;
    UserProfileProvider *m_userProfile = nullptr;
    VpnServersProvider *m_vpnServers = nullptr;
    Haptics *m_haptics = nullptr;
    std::unique_ptr<BiometricService> m_biometricService;
    SettingsNotifier *m_settings = nullptr;
    AppLocalizations *m_l10n = nullptr;
    BrandingNotifier *m_branding = nullptr;
    LogoImageLoader *m_logoImageLoader = nullptr;
};
