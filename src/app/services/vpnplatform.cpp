#include "vpnplatform.h"

#include "core/platform/appconfig.h"
#include "services/hostvpnsystemcontrol.h"
#include "services/hostwireguardengine.h"
#include "services/noopenvpnengine.h"
#include "services/openvpnservice.h"

namespace Corvane {

std::shared_ptr<VpnSystemControl> createPlatformVpnSystemControl(HostMessenger *messenger, VpnControlKind kind,
                                                                 VpnBrandTexts texts)
{
    return std::make_shared<HostVpnSystemControl>(messenger, kind, std::move(texts));
}

IVpnService *createPlatformVpnService(std::shared_ptr<VpnSystemControl> control, HostMessenger *messenger,
                                      PreferencesStore *preferences, const AppConfig &config, VpnBrandTexts texts,
                                      QObject *parent)
{
    auto vpnLabel = [texts] { return texts.currentVpnLabel(); };
    return new OpenVpnService(std::make_unique<NoOpenVpnEngine>(),
                              std::make_unique<HostWireGuardEngine>(messenger, texts), std::move(control), preferences,
                              config.ipEchoUrl, std::move(vpnLabel), VpnServiceTiming(), parent);
}

} // namespace Corvane
