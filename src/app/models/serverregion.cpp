#include "serverregion.h"

namespace Corvane {

QString serverRegionName(ServerRegion region)
{
    // Written for every stored server, so no meta-object lookup here.
    switch (region) {
    case ServerRegion::americas:
        return QStringLiteral("americas");
    case ServerRegion::europe:
        return QStringLiteral("europe");
    case ServerRegion::asia:
        return QStringLiteral("asia");
    case ServerRegion::middleEast:
        return QStringLiteral("middleEast");
    case ServerRegion::africa:
        return QStringLiteral("africa");
    }
    return QString();
}

std::optional<ServerRegion> serverRegionFromName(const QString &name)
{
    for (ServerRegion region : {ServerRegion::americas, ServerRegion::europe, ServerRegion::asia,
                                ServerRegion::middleEast, ServerRegion::africa}) {
        if (name == serverRegionName(region))
            return region;
    }
    return std::nullopt;
}

} // namespace Corvane
