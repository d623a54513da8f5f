#pragma once

#include "corvaneappexport.h"
#include "worldcity.h"

#include <QColor>
#include <QList>
#include <QPointF>

namespace Corvane {

// The world map's fixed data and the pure geometry its painters share.
namespace WorldMap {

// Most arcs drawn at once.
inline constexpr int maxRoutes = 12;

// Used while no live list of server locations is known.
CORVANE_APP_TESTS_EXPORT const QList<WorldCity> &builtinCities();
// The arcs between builtinCities().
CORVANE_APP_TESTS_EXPORT const QList<WorldRoute> &builtinRoutes();

// Up to maxRoutes arcs for a list of cities: each city, in order, is paired
// with the first city from the opposite half of the list that lies far enough
// away (more than 25 degrees of longitude or 15 of latitude) for a visible arc.
CORVANE_APP_TESTS_EXPORT QList<WorldRoute> routesFor(const QList<WorldCity> &cities);

// The point at parameter s of the quadratic Bezier curve p0-p1-p2.
CORVANE_APP_TESTS_EXPORT QPointF bezier(QPointF p0, QPointF p1, QPointF p2, double s);

// The colour with its opacity multiplied by the factor (clamped to 0..1).
QColor withOpacity(QColor colour, double opacity);

} // namespace WorldMap

} // namespace Corvane
