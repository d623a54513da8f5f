#include "mapframe.h"

#include <algorithm>

namespace Corvane {

MapFrame MapFrame::forCanvas(QSizeF canvas)
{
    const double w = canvas.width();
    const double h = canvas.height();
    const bool landscape = w >= h;
    const double centreLon = landscape ? 12 : -32;
    const double centreY = (landscape ? 0.5 : 0.4) * h;

    MapFrame frame;
    frame.width = landscape ? 1.04 * w : std::max(w, 1.15 * h);
    frame.height = frame.width * rows / columns;
    frame.left = w / 2 - (centreLon + 180) / 360 * frame.width;
    frame.top = centreY - frame.height / 2;
    frame.pitch = frame.width / columns;
    return frame;
}

QPointF MapFrame::project(const WorldCity &city) const
{
    return {left + (city.lon + 180) / 360 * width, top + (north - city.lat) / (north - south) * height};
}

QPointF MapFrame::cellCentre(int row, int column) const
{
    return {left + (column + 0.5) * pitch, top + (row + 0.5) * pitch};
}

} // namespace Corvane
