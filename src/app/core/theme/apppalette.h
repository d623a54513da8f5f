#pragma once

#include "corvaneappexport.h"

#include <QColor>
#include <QObject>
#include <QRgb>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace Corvane {

// The colours every screen draws with, computed from the branding's primary
// colour for one brightness so that text stays readable and brand-coloured
// buttons stay visible whatever colour the reseller chose. An immutable value;
// QML reads it as `AppContext.theme.palette`.
class CORVANE_APP_TESTS_EXPORT AppPalette
{
    Q_GADGET
    QML_VALUE_TYPE(appPalette)
    Q_PROPERTY(Brightness brightness READ brightness CONSTANT)
    Q_PROPERTY(bool dark READ isDark CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor surfaceMuted READ surfaceMuted CONSTANT)
    Q_PROPERTY(QColor outline READ outline CONSTANT)
    Q_PROPERTY(QColor border READ border CONSTANT)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    Q_PROPERTY(QColor brand READ brand CONSTANT)
    Q_PROPERTY(QColor onBrand READ onBrand CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor onBackground READ onBackground CONSTANT)
    // Derived colours.
    // The second tone of `brand` for pressed and hovered fills.
    Q_PROPERTY(QColor brandPartner READ brandPartner CONSTANT)
    // Selection pill of navigation bars and selected chips.
    Q_PROPERTY(QColor indicator READ indicator CONSTANT)
    // Snack bar background and its ink.
    Q_PROPERTY(QColor inverseSurface READ inverseSurface CONSTANT)
    Q_PROPERTY(QColor inverseInk READ inverseInk CONSTANT)
    // The edge of brand fills: `border` when `brand` nearly equals the page
    // background, transparent otherwise.
    Q_PROPERTY(QColor brandEdge READ brandEdge CONSTANT)
    Q_PROPERTY(bool hasBrandOutline READ hasBrandOutline CONSTANT)

public:
    enum class Brightness { Light, Dark };
    Q_ENUM(Brightness)

    static constexpr QRgb outlineGrey = 0xFF7B828E;
    static constexpr QRgb dangerBase = 0xFFD32F2F;
    static constexpr QRgb successBase = 0xFF15803D;
    static constexpr double defaultTintAmount = 0.12;
    static constexpr double indicatorTintAmount = 0.14;
    // Below this contrast with the page a brand fill gets an edge.
    static constexpr double brandOutlineMinimum = 1.25;

    // The light palette of the neutral branding.
    AppPalette();

    static AppPalette resolve(Brightness brightness, QRgb primaryColor);
    // Component-wise blend for theme transitions; the brightness switches half way.
    static AppPalette lerp(const AppPalette &from, const AppPalette &to, double t);

    Brightness brightness() const { return m_brightness; }
    bool isDark() const { return m_brightness == Brightness::Dark; }
    QColor background() const { return QColor::fromRgba(m_background); }
    QColor surface() const { return QColor::fromRgba(m_surface); }
    QColor surfaceMuted() const { return QColor::fromRgba(m_surfaceMuted); }
    QColor outline() const { return QColor::fromRgba(m_outline); }
    QColor border() const { return QColor::fromRgba(m_border); }
    QColor textPrimary() const { return QColor::fromRgba(m_textPrimary); }
    QColor textSecondary() const { return QColor::fromRgba(m_textSecondary); }
    QColor brand() const { return QColor::fromRgba(m_brand); }
    QColor onBrand() const { return QColor::fromRgba(m_onBrand); }
    QColor accent() const { return QColor::fromRgba(m_accent); }
    QColor onAccent() const { return QColor::fromRgba(m_onAccent); }
    QColor danger() const { return QColor::fromRgba(m_danger); }
    QColor success() const { return QColor::fromRgba(m_success); }
    QColor onBackground() const { return QColor::fromRgba(m_onBackground); }

    QColor brandPartner() const;
    QColor indicator() const;
    QColor inverseSurface() const;
    QColor inverseInk() const;
    // A 1-pixel edge in `border` when the brand fill would melt into the page.
    std::optional<QRgb> brandOutline() const;
    bool hasBrandOutline() const { return brandOutline().has_value(); }
    QColor brandEdge() const;

    // The colour at `amount` opacity over `on` (default `surface`): the soft
    // background of chips and badges.
    Q_INVOKABLE QColor tint(const QColor &color, double amount = defaultTintAmount) const;
    Q_INVOKABLE QColor tint(const QColor &color, double amount, const QColor &on) const;
    // The colour adjusted to read on its own tint.
    Q_INVOKABLE QColor onTint(const QColor &color, double amount = defaultTintAmount) const;
    Q_INVOKABLE QColor onTint(const QColor &color, double amount, const QColor &on) const;

    friend bool operator==(const AppPalette &, const AppPalette &) = default;

private:
    explicit AppPalette(Brightness brightness);

    Brightness m_brightness = Brightness::Light;
    QRgb m_background = 0;
    QRgb m_surface = 0;
    QRgb m_surfaceMuted = 0;
    QRgb m_outline = 0;
    QRgb m_border = 0;
    QRgb m_textPrimary = 0;
    QRgb m_textSecondary = 0;
    QRgb m_brand = 0;
    QRgb m_onBrand = 0;
    QRgb m_accent = 0;
    QRgb m_onAccent = 0;
    QRgb m_danger = 0;
    QRgb m_success = 0;
    QRgb m_onBackground = 0;
};

} // namespace Corvane

Q_DECLARE_METATYPE(Corvane::AppPalette)
