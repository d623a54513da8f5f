#pragma once

#include "corvaneappexport.h"

#include <QObject>
#include <QString>

#include <optional>

namespace Corvane {

namespace ServerRegions {
Q_NAMESPACE_EXPORT(CORVANE_APP_TESTS_EXPORT)

// Region groups of the server list, in display order. The name of a value
// is its stored form.
enum class ServerRegion { americas, europe, asia, middleEast, africa };
Q_ENUM_NS(ServerRegion)

} // namespace ServerRegions

using ServerRegions::ServerRegion;

CORVANE_APP_TESTS_EXPORT QString serverRegionName(ServerRegion region);
std::optional<ServerRegion> serverRegionFromName(const QString &name);

} // namespace Corvane
