#pragma once

#include "corvaneappexport.h"

#include <QColor>
#include <QImage>

namespace Corvane {

// How one city of the world map is drawn: a ring that grows and fades with
// the pulse over a halo and a core. The pulse is drawn in steps of about a
// pixel of the ring's radius (a smaller change would not show), so a few
// dozen pictures hold every look a city takes.
namespace CityMarker {

// How far the drawing reaches from the centre, for a given pitch (one
// land-mask cell).
CORVANE_APP_TESTS_EXPORT double reach(double pitch);
// The side of a marker's picture, whole pixels around the centre.
int side(double pitch);
// How many steps one pulse is drawn in.
CORVANE_APP_TESTS_EXPORT int pulseSteps(double pitch);
// The step of a pulse (0..1).
CORVANE_APP_TESTS_EXPORT int stepOf(double pulse, double pitch);
// The marker at a step, centred in a picture of side(pitch) pixels.
QImage picture(const QColor &accent, double pitch, int step);

} // namespace CityMarker

} // namespace Corvane
