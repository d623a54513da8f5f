#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace ServerRegions {
Q_NAMESPACE

// Region groups of the server list, in display order. The name of a value
// is its stored form.
enum class ServerRegion { americas, europe, asia, middleEast, africa };
Q_ENUM_NS(ServerRegion)

} // namespace ServerRegions

using ServerRegions::ServerRegion;

QString serverRegionName(ServerRegion region);
std::optional<ServerRegion> serverRegionFromName(const QString &name);
