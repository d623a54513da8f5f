/*
 * Measures the contrast between colours and derives readable inks, fills and partner colours from
 * it. Every ratio runs from linearChannel through relativeLuminance to luminanceContrast, and
 * ignores alpha, which is why ensureContrast flattens its foreground first. Colours are adjusted
 * by converting to HSL, moving the lightness and converting back; the searches test the converted
 * colour, so rounding to 8 bits is already included in the ratio they accept.
 */
#include "contrast.h"

#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>

namespace Corvane {

namespace Contrast {

namespace {

// Below this saturation a colour counts as grey and gets the neutral ink.
constexpr double kGreySaturation = 0.08;
constexpr double kInkMaxSaturation = 0.55;
constexpr double kInkLightness = 0.11;
constexpr double kPartnerShift = 0.12;
// brandFill: white contrast below this means a light colour that takes dark ink.
constexpr double kLightBrand = 2.0;
constexpr double kBrandStep = 0.005;
constexpr double kEnsureStep = 0.01;
// 100 steps of 0.01 span the whole lightness range, so the search in ensureContrast can reach
// either end from any start.
constexpr int kEnsureSteps = 100;

int channel(double fraction)
{
    return std::clamp(qRound(fraction * 255.0), 0, 255);
}

} // namespace

double linearChannel(int value)
{
    // Filled once, on the first call, so that measuring many pixels does not cost a std::pow for
    // each channel.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> values{};
        for (int v = 0; v < 256; ++v) {
            const double c = v / 255.0;
            values[v] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return values;
    }();
    return table[std::clamp(value, 0, 255)];
}

double relativeLuminance(QRgb color)
{
    return 0.2126 * linearChannel(qRed(color)) + 0.7152 * linearChannel(qGreen(color))
        + 0.0722 * linearChannel(qBlue(color));
}

double luminanceContrast(double a, double b)
{
    // The lighter value goes on top, so the order of the arguments does not matter. Luminances
    // within 0..1 give ratios from 1 (equal) to 21 (black and white).
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

double contrastRatio(QRgb a, QRgb b)
{
    return luminanceContrast(relativeLuminance(a), relativeLuminance(b));
}

QRgb flatten(QRgb foreground, QRgb background)
{
    const double alpha = qAlpha(foreground) / 255.0;
    if (alpha >= 1.0)
        return foreground;
    // Source-over with straight (not premultiplied) components.
    const double backAlpha = qAlpha(background) / 255.0;
    // Black with alpha 128 over opaque white: alpha is about 0.502, outAlpha is 1, and each
    // channel becomes about 0.498 * 255 = 127.
    const double outAlpha = alpha + backAlpha * (1.0 - alpha);
    // Both colours are fully transparent; blending would divide by zero.
    if (outAlpha <= 0)
        return qRgba(0, 0, 0, 0);
    const auto blend = [&](int front, int back) {
        return channel((front / 255.0 * alpha + back / 255.0 * backAlpha * (1.0 - alpha)) / outAlpha);
    };
    return qRgba(blend(qRed(foreground), qRed(background)), blend(qGreen(foreground), qGreen(background)),
                 blend(qBlue(foreground), qBlue(background)), channel(outAlpha));
}

QRgb onColor(QRgb background)
{
    return contrastRatio(white, background) >= contrastRatio(black, background) ? white : black;
}

QRgb onColors(const QList<QRgb> &backgrounds)
{
    // 21 is the highest ratio there is, so any background can only lower it. With no backgrounds
    // both stay equal and white is returned.
    double worstWhite = 21.0;
    double worstBlack = 21.0;
    for (const QRgb background : backgrounds) {
        worstWhite = std::min(worstWhite, contrastRatio(white, background));
        worstBlack = std::min(worstBlack, contrastRatio(black, background));
    }
    return worstWhite >= worstBlack ? white : black;
}

QRgb darkInkFor(QRgb color)
{
    const Hsl hsl = toHsl(color);
    // A near-grey has no dependable hue to tint the ink with.
    if (hsl.saturation < kGreySaturation)
        return nearBlack;
    const QRgb candidate = fromHsl({hsl.hue, std::min(hsl.saturation, kInkMaxSaturation), kInkLightness, hsl.alpha});
    // The nearBlack fallback is not measured here; onBrandColors tests whichever ink it gets
    // against its fills.
    return contrastRatio(candidate, color) >= textMinimum ? candidate : nearBlack;
}

QRgb onBrandColors(const QList<QRgb> &fills)
{
    const auto allReach = [&](QRgb ink) {
        return std::all_of(fills.begin(), fills.end(),
                           [ink](QRgb fill) { return contrastRatio(ink, fill) >= graphicMinimum; });
    };
    // White wins as soon as it is sufficient on all fills, even where a dark ink would contrast
    // more. The check for an empty list also protects the dereference of `darkest` below.
    if (fills.isEmpty() || allReach(white))
        return white;
    // The darkest fill decides the tinted ink; the first one wins a tie.
    const auto darkest = std::min_element(fills.begin(), fills.end(),
                                          [](QRgb a, QRgb b) { return relativeLuminance(a) < relativeLuminance(b); });
    const QRgb ink = darkInkFor(*darkest);
    return allReach(ink) ? ink : onColors(fills);
}

QRgb onBrandColor(QRgb fill)
{
    return onBrandColors({fill});
}

QRgb tonalPartner(QRgb color)
{
    Hsl hsl = toHsl(color);
    // Moves away from the ink: a colour that takes white ink gets darker, any other lighter.
    // Lightness 0.40 under white ink becomes 0.28.
    const double shift = onBrandColor(color) == white ? -kPartnerShift : kPartnerShift;
    hsl.lightness = std::clamp(hsl.lightness + shift, 0.0, 1.0);
    return fromHsl(hsl);
}

QRgb brandFill(QRgb color)
{
    const double ratio = contrastRatio(white, color);
    // Only the range between the two limits is darkened. Colours that already carry white stay as
    // they are, and so do those light enough to take dark ink.
    if (ratio >= graphicMinimum || ratio < kLightBrand)
        return color;
    Hsl hsl = toHsl(color);
    // Small steps keep the result close to the given colour, with its hue and saturation. The
    // lightness is held at exactly 0 at the bottom, which ends the loop.
    while (hsl.lightness > 0) {
        hsl.lightness = std::max(0.0, hsl.lightness - kBrandStep);
        const QRgb candidate = fromHsl(hsl);
        if (contrastRatio(white, candidate) >= graphicMinimum)
            return candidate;
    }
    return color;
}

QRgb ensureContrast(QRgb foreground, QRgb background, double minimum)
{
    const QRgb flat = flatten(foreground, background);
    // Even when nothing needs adjusting, the flattened colour is returned rather than the
    // translucent original.
    if (contrastRatio(flat, background) >= minimum)
        return flat;
    const QRgb ink = onColor(background);
    // A light background (black ink) wants a darker colour, a dark one a lighter.
    const double step = ink == black ? -kEnsureStep : kEnsureStep;
    Hsl hsl = toHsl(flat);
    for (int i = 0; i < kEnsureSteps; ++i) {
        hsl.lightness = std::clamp(hsl.lightness + step, 0.0, 1.0);
        const QRgb candidate = fromHsl(hsl);
        if (contrastRatio(candidate, background) >= minimum)
            return candidate;
        // At either end further steps would only repeat the same colour.
        if (hsl.lightness <= 0.0 || hsl.lightness >= 1.0)
            break;
    }
    // Plain black or white is the last resort. It is returned unmeasured, so a `minimum` that is
    // out of reach on this background stays unmet.
    return ink;
}

Hsl toHsl(QRgb color)
{
    const double r = qRed(color) / 255.0;
    const double g = qGreen(color) / 255.0;
    const double b = qBlue(color) / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = max - min;
    Hsl hsl;
    hsl.alpha = qAlpha(color) / 255.0;
    hsl.lightness = (max + min) / 2.0;
    // A grey has no hue, and dividing by delta would fail. Returning here also keeps black and
    // white, whose divisor below would be 0, away from the saturation formula.
    if (delta <= 0)
        return hsl;
    hsl.saturation = delta / (1.0 - std::abs(2.0 * hsl.lightness - 1.0));
    double hue;
    if (max == r)
        hue = std::fmod((g - b) / delta, 6.0);
    else if (max == g)
        hue = (b - r) / delta + 2.0;
    else
        hue = (r - g) / delta + 4.0;
    // Reds that lean to blue come out negative: (255, 0, 128) gives about -30, which becomes 330.
    hsl.hue = hue * 60.0;
    if (hsl.hue < 0)
        hsl.hue += 360.0;
    hsl.saturation = std::clamp(hsl.saturation, 0.0, 1.0);
    return hsl;
}

QRgb fromHsl(const Hsl &hsl)
{
    const double lightness = std::clamp(hsl.lightness, 0.0, 1.0);
    const double saturation = std::clamp(hsl.saturation, 0.0, 1.0);
    const double chroma = (1.0 - std::abs(2.0 * lightness - 1.0)) * saturation;
    // The double fmod brings any hue into 0..360, negative ones included: -30 becomes 330, sector
    // 5.5.
    const double sector = std::fmod(std::fmod(hsl.hue, 360.0) + 360.0, 360.0) / 60.0;
    // The second-strongest channel, rising and falling within each pair of sectors. Hue 90 at full
    // saturation and lightness 0.5 has chroma 1 and sector 1.5, so x is 0.5 and the result is
    // (128, 255, 0).
    const double x = chroma * (1.0 - std::abs(std::fmod(sector, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    switch (int(sector)) {
    case 0:
        r = chroma;
        g = x;
        break;
    case 1:
        r = x;
        g = chroma;
        break;
    case 2:
        g = chroma;
        b = x;
        break;
    case 3:
        g = x;
        b = chroma;
        break;
    case 4:
        r = x;
        b = chroma;
        break;
    default:
        r = chroma;
        b = x;
        break;
    }
    // Shifts all channels equally so that the mean of the largest and smallest equals the
    // lightness.
    const double m = lightness - chroma / 2.0;
    return qRgba(channel(r + m), channel(g + m), channel(b + m), channel(hsl.alpha));
}

} // namespace Contrast

} // namespace Corvane
