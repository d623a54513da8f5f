#pragma once

#include "corvaneappexport.h"

#include <QByteArray>
#include <QString>

#include <bitset>
#include <optional>

namespace Corvane {

// The continents as a dot map: 63 rows (latitude 84 at the top to -58) of 160
// cells (longitude -180 to 180), each land or sea. Rasterised from Natural
// Earth land polygons by tools/landmask and shipped as a text resource.
class CORVANE_APP_TESTS_EXPORT LandMask
{
public:
    static constexpr int rows = 63;
    static constexpr int columns = 160;

    // Text form: one line of '0' (sea) and '1' (land) per row, north first;
    // lines starting with '#' and blank lines are ignored.
    static std::optional<LandMask> parse(const QByteArray &text, QString *error = nullptr);
    // The mask compiled into the application; all sea if the resource is unusable.
    static const LandMask &shipped();

    bool isLand(int row, int column) const;
    // The cell holding a point, for checks by geography.
    bool isLandAt(double lat, double lon) const;
    int landCount() const { return int(m_cells.count()); }

private:
    std::bitset<rows * columns> m_cells;
};

} // namespace Corvane
