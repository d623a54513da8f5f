#pragma once

#include <QList>

namespace Corvane {

// A city marker of the world map, in degrees.
struct WorldCity
{
    double lat = 0;
    double lon = 0;

    friend bool operator==(const WorldCity &, const WorldCity &) = default;
};

// An arc between two cities, as indices into the city list.
struct WorldRoute
{
    int from = 0;
    int to = 0;

    friend bool operator==(const WorldRoute &, const WorldRoute &) = default;
};

} // namespace Corvane
