#pragma once

#include "core/platform/appconfig.h"

#include <functional>
#include <memory>

namespace Corvane {
class AppView;
class PreferencesStore;
class SecureStore;
class TrayHost;
class UrlLauncher;
} // namespace Corvane

// What a test puts in place of the desktop's services; in-memory stores
// when left empty, and the desktop's own tray (none offscreen) without a tray.
struct AppViewServices
{
    std::shared_ptr<Corvane::PreferencesStore> preferences{};
    std::shared_ptr<Corvane::SecureStore> secureStore{};
    std::shared_ptr<Corvane::TrayHost> tray{};
    // Opening addresses and the clipboard; the desktop's own when empty.
    std::shared_ptr<Corvane::UrlLauncher> links{};
    // Called before the application starts in the view (a host's channels
    // answered from the first call).
    std::function<void(Corvane::AppView &)> prepare{};
};

// The real application in its view, with the host's desktop plug-ins, as the
// host program starts it. Null when the user interface did not start within
// 10 seconds.
std::unique_ptr<Corvane::AppView> startAppView(const Corvane::AppConfig &config, AppViewServices services = {});
