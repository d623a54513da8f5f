// The geo-IP answer that places the user on the map and picks the nearest server.
#include "fuzzinput.h"
#include "geoposition.h"

using namespace Corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = fuzzJson(data, size);
    (void)GeoPosition::fromJson(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
    return 0;
}
