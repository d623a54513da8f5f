#pragma once

#include <QString>

#include <functional>

// Brings the window forward for whoever launched it: another launch of the
// program, or a panel's click on the tray icon. On Wayland only the
// compositor moves focus, and only for a window that shows it the token it
// gave the launcher (a launch finds it in its XDG_ACTIVATION_TOKEN, a panel
// hands it to the tray icon). Qt's Wayland platform presents
// XDG_ACTIVATION_TOKEN from this process's environment when the window asks
// to be activated.
namespace LauncherActivation {

// Runs `activate` (show, raise, request activation) with the token where Qt
// looks for it; elsewhere, or without a token, it runs as it is.
void activate(const QString &token, const std::function<void()> &activate);

} // namespace LauncherActivation
