// The reference backend's first look at a request: header and body limits.
#include "connectionguard.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ConnectionLimits limits;
    limits.maxHeaderBytes = 512; // small limits reach every branch sooner
    limits.maxBodyBytes = 256;
    const QByteArray bytes = fuzzBytes(data, size);
    (void)ConnectionGuard::inspect(bytes.left(limits.maxHeaderBytes + 1), bytes.size(), limits);
    return 0;
}
