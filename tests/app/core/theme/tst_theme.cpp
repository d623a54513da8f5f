#include "apppalette.h"
#include "apptheme.h"
#include "branding.h"
#include "core/color/contrast.h"
#include "focusringpainter.h"
#include "logotone.h"
#include "shieldcheckpainter.h"
#include "systemcolorscheme.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace Corvane;

using namespace Contrast;

namespace {

QString hex(QRgb color)
{
    return Branding::colorToHex(color);
}

Branding withPrimary(QRgb primary)
{
    return Branding(Branding::defaultBrandName, primary, Branding::defaultSecondaryColor);
}

// A tone with all of its visible pixels at one grey level.
LogoTone solidTone(int grey)
{
    const QByteArray pixels = QByteArray(4, char(grey)).replace(3, 1, "\xff");
    return LogoTone::fromPixels(pixels, 1, 1, 1.0);
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ratiosFollowWcag()
    {
        QCOMPARE(contrastRatio(white, black), 21.0);
        QCOMPARE(contrastRatio(0xFF2563EB, 0xFF2563EB), 1.0);
        // Order does not matter; alpha is ignored.
        QCOMPARE(contrastRatio(0xFF767676, white), contrastRatio(white, 0x00767676));
        QVERIFY(qAbs(contrastRatio(0xFF767676, white) - 4.54) < 0.01);
    }

    void onColorPrefersWhiteOnATie()
    {
        // The greys where the better ink flips.
        QCOMPARE(hex(onColor(0xFF757575)), hex(white));
        QCOMPARE(hex(onColor(0xFF767676)), hex(black));
        QCOMPARE(hex(onColor(0xFF0A0A0A)), hex(white));
        QCOMPARE(hex(onColor(0xFFFFFF00)), hex(black));
        // Judged by the worst background; an exact tie gives white.
        QCOMPARE(hex(onColors({white, 0xFFFFFF00})), hex(black));
        QCOMPARE(hex(onColors({0xFF0A0A0A, 0xFF2563EB})), hex(white));
        QCOMPARE(hex(onColors({white, black})), hex(white));
    }

    void flattenBlendsOverTheBackground()
    {
        QCOMPARE(hex(flatten(0xFF2563EB, white)), hex(0xFF2563EB));
        QCOMPARE(hex(flatten(0x80000000, white)), QStringLiteral("#FF7F7F7F"));
        QCOMPARE(hex(flatten(0x00123456, 0xFF0A0A0A)), hex(0xFF0A0A0A));
    }

    void inks()
    {
        // Grey fills get the neutral near-black ink.
        QCOMPARE(hex(darkInkFor(0xFFBDBDBD)), hex(nearBlack));
        // A saturated light colour gets a dark ink in its own hue.
        const QRgb ink = darkInkFor(0xFFFFFF00);
        QVERIFY(ink != nearBlack);
        QVERIFY(contrastRatio(ink, 0xFFFFFF00) >= 4.5);
        QCOMPARE(qRound(toHsl(ink).hue), 60);
        QCOMPARE(qRound(toHsl(ink).lightness * 100), 11);
        // White where it reaches 3:1 on every fill.
        QCOMPARE(hex(onBrandColor(0xFF2563EB)), hex(white));
        QCOMPARE(hex(onBrandColor(0xFFFFFF00)), hex(ink));
    }

    void tonalPartnerMovesAwayFromTheInk()
    {
        // White ink: the partner is darker; dark ink: lighter.
        QVERIFY(relativeLuminance(tonalPartner(0xFF2563EB)) < relativeLuminance(0xFF2563EB));
        QVERIFY(relativeLuminance(tonalPartner(0xFFFFD54F)) > relativeLuminance(0xFFFFD54F));
        QCOMPARE(hex(tonalPartner(white)), hex(white));
    }

    void brandFillDarkensOnlyMidColours_data()
    {
        QTest::addColumn<QRgb>("color");
        QTest::addColumn<bool>("changed");
        QTest::newRow("white already reads") << QRgb(0xFF2563EB) << false;
        QTest::newRow("light colour takes dark ink") << QRgb(0xFFFFFF00) << false;
        QTest::newRow("mid colour") << QRgb(0xFF3B9DF0) << true;
        QTest::newRow("mid grey") << QRgb(0xFFA0A0A0) << true;
    }

    void brandFillDarkensOnlyMidColours()
    {
        QFETCH(QRgb, color);
        QFETCH(bool, changed);
        const QRgb fill = brandFill(color);
        QCOMPARE(fill != color, changed);
        if (!changed)
            return;
        // Just enough: at least 3.0, and one step lighter would not be.
        QVERIFY2(contrastRatio(white, color) >= 2.0 && contrastRatio(white, color) < 3.0, qPrintable(hex(color)));
        QVERIFY(contrastRatio(white, fill) >= 3.0);
        QVERIFY2(contrastRatio(white, fill) < 3.15, qPrintable(QString::number(contrastRatio(white, fill))));
        QCOMPARE(qRound(toHsl(fill).hue), qRound(toHsl(color).hue));
    }

    void ensureContrast()
    {
        // Already readable: unchanged.
        QCOMPARE(hex(Contrast::ensureContrast(0xFF111111, white)), hex(0xFF111111));
        // Darkened on a light background, lightened on a dark one.
        const QRgb onLight = Contrast::ensureContrast(0xFFFFFF00, 0xFFF3F4F6);
        QVERIFY(contrastRatio(onLight, 0xFFF3F4F6) >= 4.5);
        QVERIFY(relativeLuminance(onLight) < relativeLuminance(0xFFFFFF00));
        const QRgb onDark = Contrast::ensureContrast(0xFF1E3A8A, 0xFF1C1D21);
        QVERIFY(contrastRatio(onDark, 0xFF1C1D21) >= 4.5);
        QVERIFY(relativeLuminance(onDark) > relativeLuminance(0xFF1E3A8A));
        // The minimum is a parameter; a see-through colour is flattened first.
        QVERIFY(contrastRatio(Contrast::ensureContrast(0xFF9CA3AF, white, 3.0), white) >= 3.0);
        QCOMPARE(qAlpha(Contrast::ensureContrast(0x802563EB, white)), 255);
        // Unreachable: plain black or white.
        QCOMPARE(hex(Contrast::ensureContrast(0xFF777777, 0xFF777777, 21)), hex(onColor(0xFF777777)));
    }

    void paletteTable_data()
    {
        QTest::addColumn<QRgb>("primary");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("onBrand");
        QTest::newRow("default blue, light") << QRgb(0xFF2563EB) << false << hex(0xFF2563EB) << hex(white);
        QTest::newRow("default blue, dark") << QRgb(0xFF2563EB) << true << hex(0xFF2563EB) << hex(white);
        QTest::newRow("yellow, light") << QRgb(0xFFFFFF00) << false << hex(0xFFFFFF00) << hex(darkInkFor(0xFFFFFF00));
        QTest::newRow("mid blue, light") << QRgb(0xFF3B9DF0) << false << hex(brandFill(0xFF3B9DF0)) << hex(white);
        QTest::newRow("light grey, light") << QRgb(0xFFD4D4D4) << false << hex(0xFFD4D4D4) << hex(nearBlack);
    }

    void paletteTable()
    {
        QFETCH(QRgb, primary);
        QFETCH(bool, dark);
        QFETCH(QString, brand);
        QFETCH(QString, onBrand);
        const AppPalette p =
            AppPalette::resolve(dark ? AppPalette::Brightness::Dark : AppPalette::Brightness::Light, primary);
        QCOMPARE(hex(p.brand().rgba()), brand);
        QCOMPARE(hex(p.onBrand().rgba()), onBrand);
        QCOMPARE(hex(p.background().rgba()), hex(dark ? 0xFF0A0A0A : 0xFFFFFFFF));
        QCOMPARE(hex(p.onBackground().rgba()), hex(dark ? white : black));
        // Whatever the brand, the derived colours read where they are used.
        QVERIFY(contrastRatio(p.onBrand().rgba(), p.brand().rgba()) >= 3.0);
        QVERIFY(contrastRatio(p.onBrand().rgba(), p.brandPartner().rgba()) >= 3.0);
        for (const QColor &color : {p.accent(), p.danger(), p.success()})
            QVERIFY(contrastRatio(color.rgba(), p.surfaceMuted().rgba()) >= 4.5);
    }

    void yellowGetsADarkenedAccent()
    {
        const AppPalette p = AppPalette::resolve(AppPalette::Brightness::Light, 0xFFFFFF00);
        QVERIFY(p.accent() != QColor::fromRgba(0xFFFFFF00));
        QCOMPARE(qRound(toHsl(p.accent().rgba()).hue), 60);
        // Darkened in 0.01 steps just until it reached 4.5.
        Hsl lighter = toHsl(p.accent().rgba());
        lighter.lightness += 0.015;
        QVERIFY(contrastRatio(fromHsl(lighter), 0xFFF3F4F6) < 4.5);
    }

    void halfTransparentPrimaryIsFlattened()
    {
        const AppPalette light = AppPalette::resolve(AppPalette::Brightness::Light, 0x802563EB);
        const AppPalette dark = AppPalette::resolve(AppPalette::Brightness::Dark, 0x802563EB);
        for (const AppPalette &p : {light, dark}) {
            QCOMPARE(p.brand().alpha(), 255);
            QCOMPARE(p.accent().alpha(), 255);
        }
        // Blended over each theme's own background.
        QVERIFY(light.brand() != dark.brand());
    }

    void brandOutlineWhenTheBrandMeltsIntoThePage()
    {
        const AppPalette dark = AppPalette::resolve(AppPalette::Brightness::Dark, 0xFF0A0A0A);
        QVERIFY(dark.brandOutline().has_value());
        QCOMPARE(hex(*dark.brandOutline()), hex(dark.border().rgba()));
        QCOMPARE(dark.brandEdge(), dark.border());
        const AppPalette white = AppPalette::resolve(AppPalette::Brightness::Light, 0xFFFFFFFF);
        QVERIFY(white.hasBrandOutline());
        QVERIFY(!AppPalette::resolve(AppPalette::Brightness::Light, 0xFF2563EB).hasBrandOutline());
        QCOMPARE(AppPalette::resolve(AppPalette::Brightness::Light, 0xFF2563EB).brandEdge().alpha(), 0);
    }

    void tints()
    {
        const AppPalette p = AppPalette::resolve(AppPalette::Brightness::Light, 0xFF2563EB);
        const QColor soft = p.tint(p.success());
        QCOMPARE(hex(soft.rgba()), hex(flatten(qRgba(0x15, 0x80, 0x3D, 31), white)));
        QVERIFY(contrastRatio(p.onTint(p.success()).rgba(), soft.rgba()) >= 4.5);
        // The indicator: the accent at 14% over the surface.
        QCOMPARE(p.indicator(), p.tint(p.accent(), 0.14, p.surface()));
        QCOMPARE(hex(p.inverseInk().rgba()), hex(white));
    }

    void themeSchemeRoles()
    {
        AppTheme light(Branding(), AppTheme::lightMode);
        QCOMPARE(hex(light.palette().brand().rgba()), hex(0xFF2563EB));
        QCOMPARE(hex(light.palette().onBrand().rgba()), hex(white));
        QCOMPARE(hex(light.secondary().rgba()), hex(Branding::defaultSecondaryColor));
        // In dark the secondary role is the secondary text colour, not the brand's.
        AppTheme dark(Branding(), AppTheme::darkMode);
        QCOMPARE(dark.secondary(), dark.palette().textSecondary());
        QCOMPARE(hex(dark.onDanger().rgba()), hex(onColor(dark.palette().danger().rgba())));
    }

    void themeChangesBlendOver200ms()
    {
        AppTheme theme(Branding(), AppTheme::lightMode);
        QList<QColor> shown;
        connect(&theme, &AppTheme::paletteChanged, this, [&] { shown.append(theme.palette().background()); });
        QSignalSpy darkChanges(&theme, &AppTheme::darkChanged);
        const QColor from = theme.palette().background();
        QElapsedTimer clock;
        clock.start();
        theme.setMode(AppTheme::darkMode);
        QVERIFY(theme.isDark());
        QCOMPARE(darkChanges.count(), 1);
        QCOMPARE(theme.palette().background(), from);
        QTRY_COMPARE_WITH_TIMEOUT(theme.palette(), theme.darkPalette(), 1000);
        QVERIFY(clock.elapsed() >= AppTheme::transitionDuration.count() - 20);
        // Nothing jumps: there were frames in between.
        QVERIFY(std::any_of(shown.begin(), shown.end(),
                            [&](const QColor &c) { return c != from && c != theme.darkPalette().background(); }));

        // A new brand colour is blended too.
        shown.clear();
        theme.setBranding(withPrimary(0xFFFFFF00));
        QCOMPARE(hex(theme.targetPalette().brand().rgba()), hex(0xFFFFFF00));
        QTRY_COMPARE_WITH_TIMEOUT(theme.palette(), theme.targetPalette(), 1000);
        QVERIFY(shown.size() >= 2);
    }

    void systemModeFollowsTheDesktop()
    {
        const QPalette original = QGuiApplication::palette();
        AppTheme theme(Branding(), AppTheme::systemMode);
        QVERIFY(!theme.isDark());
        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
        QGuiApplication::setPalette(dark);
        QTRY_VERIFY(theme.isDark());
        // An explicit mode wins over the desktop.
        theme.setMode(AppTheme::lightMode);
        QVERIFY(!theme.isDark());
        theme.setMode(QStringLiteral("nonsense"));
        QCOMPARE(theme.mode(), AppTheme::systemMode);
        QVERIFY(theme.isDark());
        QGuiApplication::setPalette(original);
        QTRY_VERIFY(!theme.isDark());
    }

    void headerHairline()
    {
        AppTheme theme(Branding(), AppTheme::lightMode);
        QCOMPARE(theme.brandHeaderHairline(QVariant()), theme.palette().border());
        QCOMPARE(theme.brandHeaderHairline(QVariant::fromValue(nullptr)), theme.palette().border());
        QCOMPARE(hex(theme.brandHeaderHairline(QColor(Qt::white)).rgba()), QStringLiteral("#14000000"));
        // A dark band: white at 10% and light status-bar icons.
        const QColor onDark = theme.brandHeaderHairline(QColor::fromRgba(0xFF111111));
        QCOMPARE(onDark.rgb(), QColor(Qt::white).rgb());
        QCOMPARE(qRound(onDark.alphaF() * 100), 10);
        QCOMPARE(theme.bandOverlayStyle(QColor::fromRgba(0xFF111111)), QStringLiteral("light"));
        QCOMPARE(theme.bandOverlayStyle(QColor(Qt::white)), QStringLiteral("dark"));
    }

    void logoBands_data()
    {
        QTest::addColumn<int>("grey");
        QTest::addColumn<QRgb>("background");
        QTest::addColumn<QString>("band");
        QTest::newRow("black logo on white") << 0 << QRgb(white) << QString();
        QTest::newRow("white logo on white") << 255 << QRgb(white) << hex(nearBlack);
        QTest::newRow("white logo on the dark page") << 255 << QRgb(0xFF0A0A0A) << QString();
        // White is the dark page's ink, so it is tried first.
        QTest::newRow("black logo on the dark page") << 0 << QRgb(0xFF0A0A0A) << hex(white);
        // Black is mid grey's ink, so the near-black plate comes first.
        QTest::newRow("grey logo on grey") << 0x76 << QRgb(0xFF767676) << hex(nearBlack);
    }

    void logoBands()
    {
        QFETCH(int, grey);
        QFETCH(QRgb, background);
        QFETCH(QString, band);
        const auto result = logoBandFor(solidTone(grey), background);
        QCOMPARE(result ? hex(*result) : QString(), band);
    }

    void focusRingGeometry()
    {
        const QRectF bounds(0, 0, 100, 40);
        QCOMPARE(FocusRingPainter::outerRect(bounds), QRectF(1.75, 1.75, 96.5, 36.5));
        QCOMPARE(FocusRingPainter::innerRect(bounds), QRectF(4.25, 4.25, 91.5, 31.5));
        QCOMPARE(FocusRingPainter::innerRadius(12), 8.5);
        // Below 3.5 the inner ring has square corners.
        QCOMPARE(FocusRingPainter::innerRadius(3), 0.0);
        QCOMPARE(FocusRingPainter::innerRadius(0), 0.0);

        // Drawn: the inner ring's corner pixel is filled only with square corners.
        for (const qreal radius : {3.0, 12.0}) {
            FocusRingPainter ring;
            ring.setSize(bounds.size());
            ring.setRadius(radius);
            ring.setOuterColor(Qt::black);
            ring.setInnerColor(Qt::red);
            QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            ring.paint(&painter);
            painter.end();
            const QColor corner = image.pixelColor(4, 4);
            QCOMPARE(corner.red() > 200 && corner.green() < 60, radius < 3.5);
        }
    }

    void shieldPaths()
    {
        const QPainterPath shield = ShieldCheckPainter::shieldPath(100);
        QCOMPARE(shield.elementAt(0), QPainterPath::Element({50, 4, QPainterPath::MoveToElement}));
        QCOMPARE(shield.boundingRect().toRect(), QRect(10, 4, 80, 93));
        QVERIFY(shield.contains(QPointF(50, 50)));
        QVERIFY(!shield.contains(QPointF(12, 10)));
        const QPainterPath check = ShieldCheckPainter::checkPath(100);
        QCOMPARE(check.elementCount(), 3);
        QCOMPARE(QPointF(check.elementAt(1)), QPointF(45, 64));
        QCOMPARE(QPointF(check.elementAt(2)), QPointF(70, 36));

        // Centred in the smaller side; nothing drawn in a zero-sized item.
        ShieldCheckPainter painterItem;
        painterItem.setShieldColor(Qt::blue);
        painterItem.setCheckColor(Qt::white);
        painterItem.setSize(QSizeF(200, 100));
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painterItem.paint(&painter);
        painter.end();
        QCOMPARE(image.pixelColor(100, 20), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(45, 50).alpha(), 0);
        QCOMPARE(image.pixelColor(95, 64), QColor(Qt::white));
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
