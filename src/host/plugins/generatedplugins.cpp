#include "generatedplugins.h"

#include "core/platform/pluginregistry.h"
#include "dbusnotificationserver.h"
#include "desktopurllauncher.h"
#include "keychainsecurestore.h"
#include "sessionkeyring.h"
#include "polkitlocalauthenticator.h"
#include "portaldesktopappearance.h"
#include "quickwindowmanager.h"
#include "settingspreferencesstore.h"
#include "statusnotifiertrayhost.h"
#include "xdgautostart.h"

#include <QDir>
#include <QWindow>

using namespace Corvane;

void registerGeneratedPlugins(PluginRegistry &registry, QWindow *window, const QString &dataDir,
                              const QString &keychainService)
{
    registry.registerPlugin<PreferencesStore>(
        std::make_shared<SettingsPreferencesStore>(QDir(dataDir).filePath(QStringLiteral("preferences.ini"))));
    registry.registerPlugin<SecureStore>(std::make_shared<KeychainSecureStore>(
        std::make_shared<SessionKeyring>(SessionKeyring::Options{}), keychainService));
    registry.registerPlugin<LocalAuthenticator>(std::make_shared<PolkitLocalAuthenticator>());
    registry.registerPlugin<WindowManager>(std::make_shared<QuickWindowManager>(window));
    registry.registerPlugin<TrayHost>(std::make_shared<StatusNotifierTrayHost>());
    registry.registerPlugin<NotificationServer>(std::make_shared<DBusNotificationServer>());
    registry.registerPlugin<UrlLauncher>(std::make_shared<DesktopUrlLauncher>());
    registry.registerPlugin<LaunchOnStartup>(XdgAutostart::forDataDir(dataDir));
    registry.registerPlugin<DesktopAppearance>(std::make_shared<PortalDesktopAppearance>());
}
