#pragma once

#include "corvaneappexport.h"

#include <QString>

#include <optional>

namespace Corvane {

// Traffic counters, already formatted for display.
struct CORVANE_APP_TESTS_EXPORT VpnTraffic
{
    QString downloaded;
    QString uploaded;

    // "512 B", "1.5 KB" … "5120.0 TB": binary steps, TB at most.
    static QString formatBytes(qint64 bytes);

    // An engine's counter: a byte count is formatted, text that an engine
    // already formatted is kept without its arrows. Absent when blank.
    static std::optional<QString> formatEngineValue(const std::optional<QString> &value);

    // No traffic value when either side is missing or nothing moved yet.
    static std::optional<VpnTraffic> fromEngine(const std::optional<QString> &received,
                                                const std::optional<QString> &sent);

    bool operator==(const VpnTraffic &) const = default;
};

} // namespace Corvane
