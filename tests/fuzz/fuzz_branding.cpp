// The reseller's branding from the backend (names, colours, contacts).
#include "branding.h"
#include "fuzzinput.h"

using namespace Corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonObject object = fuzzJson(data, size).object();
    (void)Branding::fromJson(object);
    for (auto it = object.begin(); it != object.end(); ++it)
        (void)Branding::parseColor(it.value());
    return 0;
}
