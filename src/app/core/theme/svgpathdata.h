#pragma once

#include "corvaneappexport.h"

#include <QPainterPath>
#include <QStringView>

#include <optional>

namespace Corvane {

// Path data in the SVG notation ("M 4 4 L 20 20 A 9 9 0 1 1 3 12 Z"): the
// commands M, L, H, V, C, A and Z, absolute (upper case) or relative (lower
// case), with the implicit repeats SVG allows. Text that is not path data
// gives nothing rather than half a path.
class CORVANE_APP_TESTS_EXPORT SvgPathData
{
public:
    static std::optional<QPainterPath> parse(QStringView data);
};

} // namespace Corvane
