// Every text on the main screens as it is drawn, in the light and the dark
// theme, with the demo brand and a pale one: the contrast between a text's
// colour and the background rendered around it. Body text needs 4.5:1; large
// text and the labels on brand-filled buttons 3:1.

#include "appviewlauncher.h"
#include "backendprocess.h"
#include "brandingnotifier.h"
#include "core/color/contrast.h"
#include "core/router/router.h"
#include "fakevpnhost.h"
#include "core/theme/apptheme.h"
#include "main/appmain.h"
#include "main/appview.h"
#include "providers/appcontext.h"
#include "providers/settingsnotifier.h"
#include "scenedriver.h"
#include "services/ivpnservice.h"

#include <algorithm>
#include <functional>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Corvane;

namespace {

// The colour the text's ink is drawn in, before it meets the background:
// its own alpha and every opacity above it.
QColor inkOf(const QQuickItem *text)
{
    QColor ink = text->property("color").value<QColor>();
    qreal opacity = ink.alphaF();
    for (const QQuickItem *item = text; item; item = item->parentItem())
        opacity *= item->opacity();
    ink.setAlphaF(opacity);
    return ink;
}

// The contrast of a text with what is drawn under and around it: every
// pixel of its box and a margin against the ink. The glyphs and their
// smoothed edges, which differ little from the ink, are fewer than half of
// those pixels, so the median is a background pixel, the darker or lighter
// half of a gradient included.
double contrastAround(const QImage &shot, const QRectF &box, const QColor &ink)
{
    const QRect area = box.adjusted(-3, -3, 3, 3).toAlignedRect() & shot.rect();
    QList<double> ratios;
    ratios.reserve(area.width() * area.height());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb background = shot.pixel(x, y) | 0xFF000000;
            ratios << Contrast::contrastRatio(Contrast::flatten(ink.rgba(), background), background);
        }
    }
    if (ratios.isEmpty())
        return 21;
    const auto middle = ratios.begin() + ratios.size() / 2;
    std::nth_element(ratios.begin(), middle, ratios.end(), std::greater<double>());
    return *middle;
}

// Emoji (the flags) are drawn in their own colours, not in the text's.
bool hasInk(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.isLetterOrNumber() || ch.isPunct(); });
}

struct Reading
{
    QString text;
    double ratio = 21;
    double minimum = Contrast::textMinimum;
};

} // namespace

class TestContrastScene : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dataDir;

    // Every text shown whole in the window: its ratio and the one it needs.
    static QList<Reading> readTexts(QQuickWindow *window, const AppPalette &palette)
    {
        const QImage shot = window->grabWindow();
        const qreal scale = shot.width() / qreal(window->width());
        QList<Reading> readings;
        const std::function<void(QQuickItem *, QRectF)> walk = [&](QQuickItem *item, QRectF clip) {
            if (!item->isVisible() || item->opacity() <= 0.01)
                return;
            const QRectF box = SceneDriver::sceneRect(item);
            if (item->clip())
                clip &= box;
            const QString text = item->property("text").toString();
            // A disabled control's label is exempt (it cannot be used).
            if (item->inherits("QQuickText") && hasInk(text) && item->isEnabled()
                && clip.adjusted(-1, -1, 1, 1).contains(box) && box.width() >= 2 && box.height() >= 2) {
                const QRectF pixels(box.topLeft() * scale, box.size() * scale);
                const QColor ink = inkOf(item);
                Reading reading;
                reading.text = SceneDriver::nameOf(item) + QStringLiteral(" '") + text.left(24) + u'\'';
                reading.ratio = contrastAround(shot, pixels, ink);
                const QFont font = item->property("font").value<QFont>();
                const qreal size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
                const bool large = size >= 24 || (size >= 18.66 && font.weight() >= QFont::Bold);
                // Text in the brand's own ink sits on a brand fill, whose ink
                // is chosen for 3:1.
                const QRgb opaqueInk = ink.rgb();
                const bool onBrand = opaqueInk == palette.onBrand().rgb() || opaqueInk == palette.onAccent().rgb();
                reading.minimum = large || onBrand ? Contrast::graphicMinimum : Contrast::textMinimum;
                readings << reading;
            }
            for (QQuickItem *child : item->childItems())
                walk(child, clip);
        };
        walk(window->contentItem(), QRectF(QPointF(0, 0), QSizeF(window->size())));
        return readings;
    }

private Q_SLOTS:
    void everyTextReads_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::newRow("demo brand") << QString();
        QTest::newRow("pale brand") << QStringLiteral("#FFFFF59D");
    }

    void everyTextReads()
    {
        QFETCH(QString, primary);
        QTemporaryDir seedDir;
        QStringList arguments;
        if (!primary.isEmpty()) {
            const QString seed = BackendProcess::demoSeedWithPrimary(seedDir.path(), primary);
            QVERIFY(!seed.isEmpty());
            arguments << QStringLiteral("--seed") << seed;
        }
        BackendProcess backend;
        QVERIFY2(backend.startDemo(arguments), qPrintable(backend.standardError()));
        AppConfig config;
        config.apiBaseUrl = backend.baseUrl();
        config.ipEchoUrl = backend.baseUrl();
        config.dataDir =
            QDir(m_dataDir.path()).filePath(primary.isEmpty() ? QStringLiteral("demo") : QStringLiteral("pale"));
        std::unique_ptr<AppView> view;
        // A host that connects, gone before the view.
        std::unique_ptr<FakeVpnHost> host;
        AppViewServices services;
        services.prepare = [&host](AppView &shown) { host = std::make_unique<FakeVpnHost>(shown.messenger()); };
        view = startAppView(config, services);
        QVERIFY(view);
        QQuickWindow *window = view->window();
        AppContext *context = view->app()->context();
        SceneDriver ui(window, context->router());
        window->resize(1100, 750);
        QTRY_COMPARE(window->width(), 1100);

        const auto waitForPage = [&](const QString &route) {
            if (!QTest::qWaitFor([&] { return ui.route() == route; }, 8000))
                return false;
            QTest::qWait(700); // the push transition and the entry animations
            return true;
        };
        QStringList faults;
        QStringList table;
        const auto measure = [&](const QString &screen) {
            for (const char *theme : {"light", "dark"}) {
                context->settings()->setThemeMode(QString::fromLatin1(theme));
                AppTheme *appTheme = context->theme();
                QTRY_VERIFY_WITH_TIMEOUT(appTheme->palette() == appTheme->targetPalette(), 3000);
                QTest::qWait(100);
                const QList<Reading> readings = readTexts(window, appTheme->palette());
                ui.shoot(QStringLiteral("contrast-%1-%2-%3")
                             .arg(primary.isEmpty() ? QStringLiteral("demo") : QStringLiteral("pale"), screen,
                                  QString::fromLatin1(theme))
                             .replace(u' ', u'-'));
                QVERIFY2(!readings.isEmpty(), qPrintable(screen));
                const Reading *lowest = &readings.first();
                for (const Reading &reading : readings) {
                    if (reading.ratio / reading.minimum < lowest->ratio / lowest->minimum)
                        lowest = &reading;
                    if (reading.ratio < reading.minimum)
                        faults << QStringLiteral("%1 %2: %3 %4:1 (needs %5:1)")
                                      .arg(screen, QString::fromLatin1(theme), reading.text)
                                      .arg(reading.ratio, 0, 'f', 2)
                                      .arg(reading.minimum, 0, 'f', 1);
                }
                table << QStringLiteral("%1 %2 %3 texts, lowest %4:1 (needs %5:1) %6")
                             .arg(screen, -18)
                             .arg(QString::fromLatin1(theme), -5)
                             .arg(readings.size(), 3)
                             .arg(lowest->ratio, 5, 'f', 2)
                             .arg(lowest->minimum, 0, 'f', 1)
                             .arg(lowest->text);
            }
        };

        QVERIFY(waitForPage(QStringLiteral("/login")));
        measure(QStringLiteral("login"));
        QVERIFY(ui.type(QStringLiteral("login_username"), backend.demoUser()));
        QVERIFY(ui.type(QStringLiteral("login_password"), backend.demoPassword()));
        QVERIFY(ui.click(QStringLiteral("login_submit")));
        QVERIFY(waitForPage(QStringLiteral("/vpn")));
        QTRY_COMPARE_WITH_TIMEOUT(context->branding()->primaryColor(),
                                  QColor(primary.isEmpty() ? QStringLiteral("#FF0EA5E9") : primary), 8000);
        measure(QStringLiteral("vpn disconnected"));
        QVERIFY(ui.click(QStringLiteral("vpn_tv_connect_button")));
        QTRY_COMPARE_WITH_TIMEOUT(context->vpnService()->status(), VpnConnectionStatus::connected, 20000);
        QTest::qWait(700); // the card's change
        measure(QStringLiteral("vpn connected"));
        context->router()->goBranch(1);
        QVERIFY(waitForPage(QStringLiteral("/account")));
        measure(QStringLiteral("account"));
        QVERIFY(ui.click(QStringLiteral("account_settings_button")));
        QVERIFY(waitForPage(QStringLiteral("/settings")));
        measure(QStringLiteral("settings"));
        QVERIFY(ui.click(QStringLiteral("settings_help")));
        QVERIFY(waitForPage(QStringLiteral("/help")));
        measure(QStringLiteral("help"));

        qInfo().noquote() << "contrast," << (primary.isEmpty() ? QStringLiteral("demo brand") : primary) << "\n  "
                          << table.join(QStringLiteral("\n  "));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

QTEST_MAIN(TestContrastScene)
#include "tst_contrastscene.moc"
