#pragma once

#include "corvaneappexport.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QRgb>

#include <array>
#include <optional>

namespace Corvane {

// How a logo's visible pixels spread over the range of luminance, measured once
// per logo URL. Bin i holds pixels with i <= 24 * sqrt(L) < i + 1, so dark
// tones get finer bins. The shares add up to 1, or are all 0 for a fully
// transparent image. An immutable value.
class CORVANE_APP_TESTS_EXPORT LogoTone
{
public:
    static constexpr int binCount = 24;
    using Histogram = std::array<double, binCount>;

    // An empty tone of a square logo.
    LogoTone() = default;
    LogoTone(double aspect, const Histogram &histogram);

    // Width divided by height of the source image, before any scaling.
    double aspect() const { return m_aspect; }
    const Histogram &histogram() const { return m_histogram; }
    bool isEmpty() const;

    // 8-bit RGBA bytes, row by row, premultiplied alpha; bytes beyond
    // width * height pixels are ignored, a short buffer is read as far as it goes.
    static LogoTone fromPixels(QByteArrayView rgba, int width, int height, double aspect);

    // Nothing unless it is an object with an aspect > 0 and exactly 24 numbers.
    static std::optional<LogoTone> fromJson(const QJsonValue &json);
    QJsonObject toJson() const;

    // The part of the logo (0..1) that stands out from `color` with a
    // contrast ratio of at least 2.
    double visibleShare(QRgb color) const;

    // The luminance that stands for bin i.
    static double binLuminance(int bin);

    friend bool operator==(const LogoTone &, const LogoTone &) = default;

private:
    double m_aspect = 1.0;
    Histogram m_histogram{};
};

CORVANE_APP_TESTS_EXPORT size_t qHash(const LogoTone &tone, size_t seed = 0) noexcept;

// The colour of a plate to put behind the logo on `background`, or nothing
// when the logo reads well enough without one or no plate helps.
CORVANE_APP_TESTS_EXPORT std::optional<QRgb> logoBandFor(const LogoTone &tone, QRgb background);

} // namespace Corvane
