#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

class TunnelProviderManager;

// What the VPN channel reports about a tunnel configuration: the state map,
// and the checks behind its "onDemand" and "failure".
namespace TunnelState {

// The state map of the configuration (null: no configuration), with the
// kill-switch wish and the extension's failure from the shared defaults.
// Where tunnels enforce the kill switch (the tunnel service), "killSwitch"
// is what the tunnel reported while connected, and the wish otherwise (the
// next tunnel comes up with it); elsewhere only the configuration's flag.
QVariantMap stateMap(const TunnelProviderManager *manager, const QString &sharedDefaultsDirectory,
                     bool killSwitchEnforceable = false);

// There are on-demand rules and every one connects.
bool hasConnectRules(const TunnelProviderManager &manager);
// The provider configuration holds what a tunnel needs to come up.
bool hasUsableCredentials(const TunnelProviderManager &manager);
// The failure to report, if any.
std::optional<QString> onDemandFailure(const TunnelProviderManager &manager, const QString &sharedDefaultsDirectory);

} // namespace TunnelState
