#pragma once

#include "vpnpreferences.h"

#include <QString>

#include <functional>
#include <memory>

class TunnelProviderManager;

// Which of the application's VPN configurations are ours: the one whose
// tunnel provider is our packet-tunnel extension. Configurations of other
// provider identifiers that start with the application's identifier are
// strays (left by earlier builds).
namespace TunnelConfigurations {

inline const QString providerBundleIdentifier = QStringLiteral("app.corvane.client.tunnel");
inline const QString applicationIdentifier = QStringLiteral("app.corvane.client");
// The application group shared with the tunnel extension.
inline const QString appGroup = QStringLiteral("K2RD9QWJ4N.group.app.corvane.client");

using ManagerCompletion =
    std::function<void(const std::shared_ptr<TunnelProviderManager> &, const std::optional<SystemError> &)>;

// Loads all configurations and hands over the first one of ours (or none),
// or the load error, on the thread of `context` (the main thread).
void loadOurs(VpnPreferences *preferences, QObject *context, ManagerCompletion completion);

bool isOurs(const TunnelProviderManager &manager);
bool isStray(const TunnelProviderManager &manager);
// The provider configuration holds "protocol" = "wireguard".
bool isWireGuard(const TunnelProviderManager &manager);

// Runs fn later on the thread of `context`; dropped when context is gone.
void post(QObject *context, std::function<void()> fn);

} // namespace TunnelConfigurations
