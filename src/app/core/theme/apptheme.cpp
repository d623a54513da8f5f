#include "apptheme.h"

#include "core/color/contrast.h"
#include "core/platform/desktopappearance.h"
#include "systemcolorscheme.h"

#include <QVariantAnimation>

namespace Corvane {

namespace {

QFont textStyle(int pixelSize, int weight, qreal letterSpacing = 0)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QString canonicalMode(const QString &mode)
{
    if (mode == AppTheme::lightMode || mode == AppTheme::darkMode)
        return mode;
    return AppTheme::systemMode;
}

} // namespace

AppTheme::AppTheme(const Branding &branding, const QString &mode, DesktopAppearance *desktop, QObject *parent)
    : QObject(parent)
    , m_desktop(desktop)
    , m_system(new SystemColorScheme(desktop, this))
    , m_mode(canonicalMode(mode))
    , m_branding(branding)
    , m_transition(new QVariantAnimation(this))
{
    m_lightPalette = AppPalette::resolve(AppPalette::Brightness::Light, m_branding.primaryColor());
    m_darkPalette = AppPalette::resolve(AppPalette::Brightness::Dark, m_branding.primaryColor());
    m_dark = m_mode == darkMode || (m_mode == systemMode && m_system->isDark());
    m_shown = targetPalette();
    m_from = m_shown;

    m_transition->setDuration(int(transitionDuration.count()));
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const AppPalette next = AppPalette::lerp(m_from, targetPalette(), value.toDouble());
        if (next == m_shown)
            return;
        m_shown = next;
        Q_EMIT paletteChanged();
    });
    connect(m_system, &SystemColorScheme::darkChanged, this, &AppTheme::retarget);
    if (desktop)
        connect(desktop, &DesktopAppearance::reducedMotionChanged, this, &AppTheme::reducedMotionChanged);
}

bool AppTheme::reducedMotion() const
{
    return m_desktop && m_desktop->reducedMotion();
}

void AppTheme::setMode(const QString &mode)
{
    const QString next = canonicalMode(mode);
    if (next == m_mode)
        return;
    m_mode = next;
    Q_EMIT modeChanged();
    retarget();
}

void AppTheme::setBranding(const Branding &branding)
{
    if (branding == m_branding)
        return;
    m_branding = branding;
    m_lightPalette = AppPalette::resolve(AppPalette::Brightness::Light, m_branding.primaryColor());
    m_darkPalette = AppPalette::resolve(AppPalette::Brightness::Dark, m_branding.primaryColor());
    Q_EMIT brandingChanged();
    retarget();
}

void AppTheme::retarget()
{
    const bool dark = m_mode == darkMode || (m_mode == systemMode && m_system->isDark());
    if (dark != m_dark) {
        m_dark = dark;
        Q_EMIT darkChanged();
    }
    if (targetPalette() == m_shown && m_transition->state() != QAbstractAnimation::Running)
        return;
    // Blend from whatever is on screen now, also in the middle of a transition.
    m_transition->stop();
    m_from = m_shown;
    m_transition->start();
}

QColor AppTheme::secondary() const
{
    return m_shown.isDark() ? m_shown.textSecondary() : QColor::fromRgba(m_branding.secondaryColor());
}

QColor AppTheme::onSecondary() const
{
    return QColor::fromRgba(Contrast::onBrandColor(secondary().rgba()));
}

QColor AppTheme::onDanger() const
{
    return QColor::fromRgba(Contrast::onColor(m_shown.danger().rgba()));
}

QFont AppTheme::headlineLarge()
{
    return textStyle(28, 800, -0.5);
}
QFont AppTheme::headlineMedium()
{
    return textStyle(24, 700, -0.3);
}
QFont AppTheme::headlineSmall()
{
    return textStyle(20, 700, -0.2);
}
QFont AppTheme::titleLarge()
{
    return textStyle(18, 600);
}
QFont AppTheme::titleMedium()
{
    return textStyle(16, 500);
}
QFont AppTheme::titleSmall()
{
    return textStyle(14, 600);
}
QFont AppTheme::bodyLarge()
{
    return textStyle(16, 400);
}
QFont AppTheme::bodyMedium()
{
    return textStyle(14, 400);
}
QFont AppTheme::bodySmall()
{
    return textStyle(12, 400);
}
QFont AppTheme::labelLarge()
{
    return textStyle(14, 600);
}
QFont AppTheme::labelMedium()
{
    return textStyle(12, 600);
}
QFont AppTheme::labelSmall()
{
    return textStyle(11, 600);
}
QFont AppTheme::appBarTitle()
{
    return textStyle(20, 700, -0.3);
}

double AppTheme::contrastRatio(const QColor &a, const QColor &b) const
{
    return Contrast::contrastRatio(a.rgba(), b.rgba());
}

QColor AppTheme::flatten(const QColor &foreground, const QColor &background) const
{
    return QColor::fromRgba(Contrast::flatten(foreground.rgba(), background.rgba()));
}

QColor AppTheme::onColor(const QColor &background) const
{
    return QColor::fromRgba(Contrast::onColor(background.rgba()));
}

QColor AppTheme::onBrandColor(const QColor &fill) const
{
    return QColor::fromRgba(Contrast::onBrandColor(fill.rgba()));
}

QColor AppTheme::ensureContrast(const QColor &foreground, const QColor &background, double minimum) const
{
    return QColor::fromRgba(Contrast::ensureContrast(foreground.rgba(), background.rgba(), minimum));
}

QColor AppTheme::brandHeaderHairline(const QVariant &band) const
{
    const QColor color = band.value<QColor>();
    if (!band.isValid() || band.isNull() || !color.isValid())
        return m_shown.border();
    if (Contrast::onColor(color.rgba()) == Contrast::black)
        return QColor::fromRgba(0x14000000);
    return QColor::fromRgbF(1, 1, 1, 0.10);
}

QString AppTheme::bandOverlayStyle(const QColor &band) const
{
    return Contrast::onColor(band.rgba()) == Contrast::black ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace Corvane
