#include "apppalette.h"

#include "core/branding/branding.h"
#include "core/color/contrast.h"

#include <algorithm>

namespace Corvane {

namespace {

QRgb lerpColor(QRgb a, QRgb b, double t)
{
    const auto mix = [t](int x, int y) { return std::clamp(qRound(x + (y - x) * t), 0, 255); };
    return qRgba(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)), mix(qAlpha(a), qAlpha(b)));
}

QRgb tintOver(QRgb color, double amount, QRgb on)
{
    const int alpha = std::clamp(qRound(amount * 255.0), 0, 255);
    return Contrast::flatten(qRgba(qRed(color), qGreen(color), qBlue(color), alpha), on);
}

} // namespace

AppPalette::AppPalette()
    : AppPalette(resolve(Brightness::Light, Branding::defaultPrimaryColor))
{}

AppPalette::AppPalette(Brightness brightness)
    : m_brightness(brightness)
{
    const bool dark = brightness == Brightness::Dark;
    m_background = dark ? 0xFF0A0A0A : 0xFFFFFFFF;
    m_surface = dark ? 0xFF161616 : 0xFFFFFFFF;
    m_surfaceMuted = dark ? 0xFF1C1D21 : 0xFFF3F4F6;
    m_outline = outlineGrey;
    m_border = dark ? 0xFF262626 : 0xFFE5E7EB;
    m_textPrimary = dark ? 0xFFF5F5F5 : 0xFF111111;
    m_textSecondary = dark ? 0xFFB0B7C3 : 0xFF4B5563;
}

AppPalette AppPalette::resolve(Brightness brightness, QRgb primaryColor)
{
    AppPalette p(brightness);
    // The palette never holds a see-through brand colour.
    const QRgb base = Contrast::flatten(primaryColor, p.m_background);
    p.m_brand = Contrast::brandFill(base);
    p.m_onBrand = Contrast::onBrandColors({p.m_brand, Contrast::tonalPartner(p.m_brand)});
    p.m_accent = Contrast::ensureContrast(base, p.m_surfaceMuted);
    p.m_onAccent = Contrast::onBrandColor(p.m_accent);
    p.m_danger = Contrast::ensureContrast(dangerBase, p.m_surfaceMuted);
    p.m_success = Contrast::ensureContrast(successBase, p.m_surfaceMuted);
    p.m_onBackground = Contrast::onColor(p.m_background);
    return p;
}

AppPalette AppPalette::lerp(const AppPalette &from, const AppPalette &to, double t)
{
    if (t <= 0)
        return from;
    if (t >= 1)
        return to;
    AppPalette p(t < 0.5 ? from.m_brightness : to.m_brightness);
    for (auto field :
         {&AppPalette::m_background, &AppPalette::m_surface, &AppPalette::m_surfaceMuted, &AppPalette::m_outline,
          &AppPalette::m_border, &AppPalette::m_textPrimary, &AppPalette::m_textSecondary, &AppPalette::m_brand,
          &AppPalette::m_onBrand, &AppPalette::m_accent, &AppPalette::m_onAccent, &AppPalette::m_danger,
          &AppPalette::m_success, &AppPalette::m_onBackground}) {
        p.*field = lerpColor(from.*field, to.*field, t);
    }
    return p;
}

QColor AppPalette::brandPartner() const
{
    return QColor::fromRgba(Contrast::tonalPartner(m_brand));
}

QColor AppPalette::indicator() const
{
    return QColor::fromRgba(tintOver(m_accent, indicatorTintAmount, m_surface));
}

QColor AppPalette::inverseSurface() const
{
    return QColor::fromRgba(isDark() ? 0xFFF5F5F5 : 0xFF111111);
}

QColor AppPalette::inverseInk() const
{
    return QColor::fromRgba(Contrast::onColor(inverseSurface().rgba()));
}

std::optional<QRgb> AppPalette::brandOutline() const
{
    if (Contrast::contrastRatio(m_brand, m_background) >= brandOutlineMinimum)
        return std::nullopt;
    return m_border;
}

QColor AppPalette::brandEdge() const
{
    const auto edge = brandOutline();
    return edge ? QColor::fromRgba(*edge) : QColor(Qt::transparent);
}

QColor AppPalette::tint(const QColor &color, double amount) const
{
    return tint(color, amount, surface());
}

QColor AppPalette::tint(const QColor &color, double amount, const QColor &on) const
{
    return QColor::fromRgba(tintOver(color.rgba(), amount, on.rgba()));
}

QColor AppPalette::onTint(const QColor &color, double amount) const
{
    return onTint(color, amount, surface());
}

QColor AppPalette::onTint(const QColor &color, double amount, const QColor &on) const
{
    const QRgb soft = tintOver(color.rgba(), amount, on.rgba());
    return QColor::fromRgba(Contrast::ensureContrast(color.rgba(), soft));
}

} // namespace Corvane
