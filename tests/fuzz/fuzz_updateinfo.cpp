// The backend's answer about the latest release of the client.
#include "fuzzinput.h"
#include "updateinfo.h"

using namespace Corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const UpdateInfo info = UpdateInfo::fromJson(fuzzJson(data, size).object());
    // Only an https address with a host is ever offered for download.
    if (info.url && (info.url->scheme() != QLatin1String("https") || info.url->host().isEmpty()))
        __builtin_trap();
    for (const int installed : {-1, 0, 1, info.latestBuild - 1, info.latestBuild, 2147483647})
        if (info.isNewerThan(installed) && (!info.url || installed < 1 || installed >= info.latestBuild))
            __builtin_trap();
    (void)info.versionText();
    (void)info.toString();
    return 0;
}
