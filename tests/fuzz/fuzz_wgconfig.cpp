// The WireGuard session the backend issues, and the provider configuration
// the host builds from it and checks before a tunnel starts.
#include "fuzzinput.h"
#include "formatexception.h"
#include "wgtunnelconfig.h"
#include "wireguardproviderconfiguration.h"

using namespace Corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonObject object = fuzzJson(data, size).object();
    try {
        (void)WgTunnelConfig::fromJson(object);
    } catch (const FormatException &) {
    }
    (void)WireGuardProviderConfiguration::parse(object.toVariantMap());
    return 0;
}
