// The account profile and the answer to a WireGuard connect.
#include "fuzzinput.h"
#include "userprofile.h"
#include "vpnconnectresult.h"

using namespace Corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonObject object = fuzzJson(data, size).object();
    (void)UserProfile::fromJson(object);
    (void)VpnConnectResult::fromJson(object);
    return 0;
}
