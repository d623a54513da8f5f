#pragma once

#include "core/platform/vpncontrolkind.h"
#include "services/vpnbrandtexts.h"

#include <memory>

struct AppConfig;
class HostMessenger;
class IVpnService;
class PreferencesStore;
class QObject;
class VpnSystemControl;

// The implementations this build uses: host-channel adapters for WireGuard
// and the system VPN control, and no OpenVPN.

// A new system control of the host's kind on its "app.corvane.client/vpn"
// channel. Create it once and share it.
std::shared_ptr<VpnSystemControl> createPlatformVpnSystemControl(HostMessenger *messenger, VpnControlKind kind,
                                                                 VpnBrandTexts texts);

// The VPN service over a new NoOpenVpnEngine, the given control (may be null)
// and a new HostWireGuardEngine. `preferences` may be null (nothing is kept).
// The caller starts initialize().
IVpnService *createPlatformVpnService(std::shared_ptr<VpnSystemControl> control, HostMessenger *messenger,
                                      PreferencesStore *preferences, const AppConfig &config,
                                      VpnBrandTexts texts, QObject *parent = nullptr);
