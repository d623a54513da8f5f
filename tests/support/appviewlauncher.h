#pragma once

#include "core/platform/appconfig.h"

#include <functional>
#include <memory>

class AppView;
class PreferencesStore;
class SecureStore;
class TrayHost;
class UrlLauncher;

// What a test puts in place of the desktop's services; in-memory stores
// when left empty, and the desktop's own tray (none offscreen) without a tray.
struct AppViewServices
{
    std::shared_ptr<PreferencesStore> preferences{};
    std::shared_ptr<SecureStore> secureStore{};
    std::shared_ptr<TrayHost> tray{};
    // Opening addresses and the clipboard; the desktop's own when empty.
    std::shared_ptr<UrlLauncher> links{};
    // Called before the application starts in the view (a host's channels
    // answered from the first call).
    std::function<void(AppView &)> prepare{};
};

// The real application in its view, with the host's desktop plug-ins, as the
// host program starts it. Null when the user interface did not start within
// 10 seconds.
std::unique_ptr<AppView> startAppView(const AppConfig &config, AppViewServices services = {});
