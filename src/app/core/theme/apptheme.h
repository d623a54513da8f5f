#pragma once

#include "corvaneappexport.h"
#include "apppalette.h"
#include "core/branding/branding.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class QVariantAnimation;

namespace Corvane {

class DesktopAppearance;
class SystemColorScheme;

// The application's theme: the light and dark palettes of the current
// branding, the theme mode the user chose ("system", "light", "dark"; system
// follows the desktop), the palette shown right now (blended over 200 ms when
// either changes) and the text styles. QML reads it as `AppContext.theme`;
// the controls style (CorvaneStyle) gets the shown palette through the root
// item's Qt palette (see AppScope.qml).
class CORVANE_APP_TESTS_EXPORT AppTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    // The brightness being shown (or blended to).
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
    // The palette on screen; every colour of the user interface comes from it.
    Q_PROPERTY(Corvane::AppPalette palette READ palette NOTIFY paletteChanged)
    Q_PROPERTY(Corvane::AppPalette lightPalette READ lightPalette NOTIFY brandingChanged)
    Q_PROPERTY(Corvane::AppPalette darkPalette READ darkPalette NOTIFY brandingChanged)
    // Colour-scheme roles beyond the palette: the secondary colour (the
    // brand's secondary colour in light, the secondary text colour in dark)
    // with its ink, and the ink on `danger`.
    Q_PROPERTY(QColor secondary READ secondary NOTIFY paletteChanged)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY paletteChanged)
    Q_PROPERTY(QColor onDanger READ onDanger NOTIFY paletteChanged)
    Q_PROPERTY(int transitionDuration READ transitionDurationMs CONSTANT)
    // The desktop asks for as little motion as possible: decorative
    // animations stand still.
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY reducedMotionChanged)
    // Text styles (the colour is `textPrimary`, or `textSecondary` for the
    // small body and label styles).
    Q_PROPERTY(QFont headlineLarge READ headlineLarge CONSTANT)
    Q_PROPERTY(QFont headlineMedium READ headlineMedium CONSTANT)
    Q_PROPERTY(QFont headlineSmall READ headlineSmall CONSTANT)
    Q_PROPERTY(QFont titleLarge READ titleLarge CONSTANT)
    Q_PROPERTY(QFont titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(QFont titleSmall READ titleSmall CONSTANT)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge CONSTANT)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(QFont bodySmall READ bodySmall CONSTANT)
    Q_PROPERTY(QFont labelLarge READ labelLarge CONSTANT)
    Q_PROPERTY(QFont labelMedium READ labelMedium CONSTANT)
    Q_PROPERTY(QFont labelSmall READ labelSmall CONSTANT)
    // The app bar title: 20, weight 700, letter spacing -0.3.
    Q_PROPERTY(QFont appBarTitle READ appBarTitle CONSTANT)

public:
    static constexpr std::chrono::milliseconds transitionDuration{200};
    static inline const QString systemMode = QStringLiteral("system");
    static inline const QString lightMode = QStringLiteral("light");
    static inline const QString darkMode = QStringLiteral("dark");

    // Starts showing the palette of `branding` in `mode` at once. System mode
    // and reduced motion follow `desktop` where there is one (else the
    // platform palette tells the scheme, and everything animates).
    AppTheme(const Branding &branding, const QString &mode, DesktopAppearance *desktop = nullptr,
             QObject *parent = nullptr);

    QString mode() const { return m_mode; }
    // Anything but "light" or "dark" means system.
    void setMode(const QString &mode);
    void setBranding(const Branding &branding);

    bool isDark() const { return m_dark; }
    const AppPalette &palette() const { return m_shown; }
    // The palette being blended to (the one `palette` will be).
    const AppPalette &targetPalette() const { return m_dark ? m_darkPalette : m_lightPalette; }
    const AppPalette &lightPalette() const { return m_lightPalette; }
    const AppPalette &darkPalette() const { return m_darkPalette; }
    QColor secondary() const;
    QColor onSecondary() const;
    QColor onDanger() const;
    int transitionDurationMs() const { return int(transitionDuration.count()); }
    bool reducedMotion() const;

    static QFont headlineLarge();
    static QFont headlineMedium();
    static QFont headlineSmall();
    static QFont titleLarge();
    static QFont titleMedium();
    static QFont titleSmall();
    static QFont bodyLarge();
    static QFont bodyMedium();
    static QFont bodySmall();
    static QFont labelLarge();
    static QFont labelMedium();
    static QFont labelSmall();
    static QFont appBarTitle();

    // The contrast functions, for QML.
    Q_INVOKABLE double contrastRatio(const QColor &a, const QColor &b) const;
    Q_INVOKABLE QColor flatten(const QColor &foreground, const QColor &background) const;
    Q_INVOKABLE QColor onColor(const QColor &background) const;
    Q_INVOKABLE QColor onBrandColor(const QColor &fill) const;
    Q_INVOKABLE QColor ensureContrast(const QColor &foreground, const QColor &background, double minimum = 4.5) const;
    // The line under a brand header: `border` without a band (null or
    // undefined), black at 8% on a band that takes black ink, else white at 10%.
    Q_INVOKABLE QColor brandHeaderHairline(const QVariant &band) const;
    // "dark" (dark status-bar icons) on a band that takes black ink, else "light".
    Q_INVOKABLE QString bandOverlayStyle(const QColor &band) const;

Q_SIGNALS:
    void modeChanged();
    void darkChanged();
    void paletteChanged();
    void brandingChanged();
    void reducedMotionChanged();

private:
    void retarget();

    QPointer<DesktopAppearance> m_desktop;
    SystemColorScheme *m_system;
    QString m_mode;
    Branding m_branding;
    bool m_dark = false;
    AppPalette m_lightPalette;
    AppPalette m_darkPalette;
    AppPalette m_shown;
    AppPalette m_from;
    QVariantAnimation *m_transition;
};

} // namespace Corvane
