#pragma once

#include "corvaneappexport.h"
#include "core/platform/vpncontrolkind.h"
#include "services/vpnbrandtexts.h"

#include <memory>

class QObject;

namespace Corvane {

struct AppConfig;
class HostMessenger;
class IVpnService;
class PreferencesStore;
class VpnSystemControl;

// The implementations this build uses: host-channel adapters for WireGuard
// and the system VPN control, and no OpenVPN.

// A new system control of the host's kind on its "app.corvane.client/vpn"
// channel. Create it once and share it.
CORVANE_APP_TESTS_EXPORT std::shared_ptr<VpnSystemControl> createPlatformVpnSystemControl(HostMessenger *messenger,
                                                                                          VpnControlKind kind,
                                                                                          VpnBrandTexts texts);

// The VPN service over a new NoOpenVpnEngine, the given control (may be null)
// and a new HostWireGuardEngine. `preferences` may be null (nothing is kept).
// The caller starts initialize().
CORVANE_APP_TESTS_EXPORT IVpnService *createPlatformVpnService(std::shared_ptr<VpnSystemControl> control,
                                                               HostMessenger *messenger, PreferencesStore *preferences,
                                                               const AppConfig &config, VpnBrandTexts texts,
                                                               QObject *parent = nullptr);

} // namespace Corvane
