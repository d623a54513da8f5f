#pragma once

#include "corvaneappexport.h"

#include <QList>
#include <QRgb>

namespace Corvane {

// Colour arithmetic that keeps text readable and buttons visible whatever
// colour a reseller picks. Colours are 32-bit ARGB values; every function is
// pure. Ratios follow WCAG 2.x (1 .. 21).
namespace Contrast {

inline constexpr QRgb white = 0xFFFFFFFF;
inline constexpr QRgb black = 0xFF000000;
// The neutral dark ink used where a tinted one would not read.
inline constexpr QRgb nearBlack = 0xFF111111;
// Body text needs this ratio against its background.
inline constexpr double textMinimum = 4.5;
// Text on brand fills and large graphics need this ratio.
inline constexpr double graphicMinimum = 3.0;

// An 8-bit sRGB channel value as a linear value (looked up in a table).
double linearChannel(int value);
// WCAG relative luminance; alpha is ignored.
CORVANE_APP_TESTS_EXPORT double relativeLuminance(QRgb color);
// The ratio of two luminances, lighter over darker.
double luminanceContrast(double a, double b);
CORVANE_APP_TESTS_EXPORT double contrastRatio(QRgb a, QRgb b);

// The foreground itself when opaque, else blended over the background.
CORVANE_APP_TESTS_EXPORT QRgb flatten(QRgb foreground, QRgb background);
// Black or white, whichever reads better on the background; a tie gives white.
CORVANE_APP_TESTS_EXPORT QRgb onColor(QRgb background);
// One ink for several backgrounds, judged by the worst case.
CORVANE_APP_TESTS_EXPORT QRgb onColors(const QList<QRgb> &backgrounds);
// A dark ink in the colour's own hue, or the neutral near-black.
CORVANE_APP_TESTS_EXPORT QRgb darkInkFor(QRgb color);
// The ink for text on brand fills (say a fill and its pressed variant).
QRgb onBrandColors(const QList<QRgb> &fills);
CORVANE_APP_TESTS_EXPORT QRgb onBrandColor(QRgb fill);
// A second tone of the colour for hover and pressed states.
CORVANE_APP_TESTS_EXPORT QRgb tonalPartner(QRgb color);
// A mid-light brand colour made just dark enough for white text; clearly
// light or clearly dark colours are left alone.
CORVANE_APP_TESTS_EXPORT QRgb brandFill(QRgb color);
// The foreground (flattened) adjusted in lightness until it reaches `minimum`
// against the background; black or white when no lightness does.
CORVANE_APP_TESTS_EXPORT QRgb ensureContrast(QRgb foreground, QRgb background, double minimum = textMinimum);

// HSL form of a colour; alpha carried along unchanged.
struct Hsl
{
    double hue = 0;        // degrees, 0 .. 360
    double saturation = 0; // 0 .. 1
    double lightness = 0;  // 0 .. 1
    double alpha = 1;      // 0 .. 1
};
CORVANE_APP_TESTS_EXPORT Hsl toHsl(QRgb color);
CORVANE_APP_TESTS_EXPORT QRgb fromHsl(const Hsl &hsl);

} // namespace Contrast

} // namespace Corvane
