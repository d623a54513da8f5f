// The server catalogue, the app's largest answer from the backend.
#include "fuzzinput.h"
#include "models/formatexception.h"
#include "services/servercatalogue.h"

using namespace Corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = fuzzJson(data, size);
    try {
        const QList<VpnServer> servers = parseServers(document.object());
        for (const VpnServer &server : servers)
            (void)VpnServer::fromJson(server.toJson());
    } catch (const FormatException &) {
        // A refused shape is an answer, not a fault.
    }
    return 0;
}
