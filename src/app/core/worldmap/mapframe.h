#pragma once

#include "corvaneappexport.h"
#include "worldcity.h"

#include <QPointF>
#include <QSizeF>

namespace Corvane {

// Where the equirectangular map (latitudes 84 to -58, all longitudes) sits on
// a canvas. A landscape canvas centres longitude 12 at half height; a portrait
// one centres longitude -32 a little higher, so the Americas and Europe show.
struct CORVANE_APP_TESTS_EXPORT MapFrame
{
    static constexpr double north = 84;
    static constexpr double south = -58;
    static constexpr int rows = 63;
    static constexpr int columns = 160;

    double width = 0;
    double height = 0;
    double left = 0;
    double top = 0;
    double pitch = 0; // one cell of the land mask

    static MapFrame forCanvas(QSizeF canvas);

    QPointF project(const WorldCity &city) const;
    // Centre of a land-mask cell on the canvas.
    QPointF cellCentre(int row, int column) const;
};

} // namespace Corvane
