#include "worldmapdata.h"

#include <algorithm>
#include <cmath>

namespace Corvane {

namespace WorldMap {

const QList<WorldCity> &builtinCities()
{
    static const QList<WorldCity> cities{
        {40.71, -74.01},  {34.05, -118.24}, {41.88, -87.63},  {32.78, -96.8}, {33.75, -84.39}, {25.76, -80.19},
        {47.61, -122.33}, {37.35, -121.96}, {43.65, -79.38},  {51.51, -0.13}, {52.37, 4.9},    {50.11, 8.68},
        {40.42, -3.7},    {45.46, 9.19},    {59.33, 18.07},   {44.43, 26.1},  {32.09, 34.78},  {35.68, 139.69},
        {22.32, 114.17},  {1.35, 103.82},   {-33.87, 151.21},
    };
    return cities;
}

const QList<WorldRoute> &builtinRoutes()
{
    static const QList<WorldRoute> routes{
        {0, 9}, {6, 17}, {10, 19}, {3, 12}, {16, 18}, {1, 20}, {8, 14}, {5, 13}, {2, 11}, {9, 16}, {7, 18}, {4, 15},
    };
    return routes;
}

QList<WorldRoute> routesFor(const QList<WorldCity> &cities)
{
    constexpr double minLonGap = 25;
    constexpr double minLatGap = 15;

    const auto n = int(cities.size());
    QList<WorldRoute> routes;
    for (int i = 0; i < n && routes.size() < maxRoutes; ++i) {
        for (int j = 0; j < n; ++j) {
            const int a = (n / 2 + i + j) % n;
            if (a == i)
                continue;
            if (std::abs(cities[a].lon - cities[i].lon) > minLonGap
                || std::abs(cities[a].lat - cities[i].lat) > minLatGap) {
                routes.append({i, a});
                break;
            }
        }
    }
    return routes;
}

QPointF bezier(QPointF p0, QPointF p1, QPointF p2, double s)
{
    const double u = 1 - s;
    return u * u * p0 + 2 * u * s * p1 + s * s * p2;
}

QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(colour.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

} // namespace WorldMap

} // namespace Corvane
