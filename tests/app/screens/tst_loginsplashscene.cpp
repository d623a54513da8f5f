#include "appviewlauncher.h"
#include "backendprocess.h"
#include "core/l10n/applocalizations.h"
#include "core/platform/preferencekeys.h"
#include "core/router/router.h"
#include "core/branding/branding.h"
#include "core/branding/brandingservice.h"
#include "core/theme/apptheme.h"
#include "core/worldmap/worldmapcanvas.h"
#include "core/color/contrast.h"
#include "generatedplugins.h"
#include "main/appmain.h"
#include "main/appview.h"
#include "main/uiautomation.h"
#include "memorystores.h"
#include "providers/appcontext.h"
#include "providers/settingsnotifier.h"
#include "scenedriver.h"
#include "services/apiservice.h"
#include "taskresult.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Corvane;

namespace {

const QString kBadCredentials = QStringLiteral("Invalid username or password");
// Long enough for every entrance on the splash screen, well before it leaves.
constexpr int kSplashSettled = 1500;
constexpr int kLoginSettled = 1000;

} // namespace

// The splash and sign-in screens in the real scene, against the reference backend.
class TestLoginSplashScene : public QObject
{
    Q_OBJECT

    BackendProcess m_backend;
    QString m_user;
    QString m_password;
    QTemporaryDir m_dataDir;
    std::shared_ptr<MemoryPreferencesStore> m_preferences;
    std::shared_ptr<MemorySecureStore> m_secureStore;

    std::unique_ptr<AppView> startApp()
    {
        AppConfig config;
        config.apiBaseUrl = m_backend.baseUrl();
        config.ipEchoUrl = m_backend.baseUrl();
        config.dataDir = m_dataDir.path();
        return startAppView(config, {m_preferences, m_secureStore, nullptr});
    }

    static SceneDriver inspect(AppView &view) { return SceneDriver(view.window(), view.app()->context()->router()); }

    // The page of a path that is on screen (a page being replaced may linger).
    static QQuickItem *page(AppView &view, const QString &path)
    {
        const auto pages = view.window()->rootObject()->findChildren<QQuickItem *>(path);
        for (QQuickItem *item : pages) {
            if (item->isVisible())
                return item;
        }
        return nullptr;
    }

    // The focused field's caret blinks, and only ever as the map's clock
    // moves: each blink lands in a frame the map draws anyway.
    static void caretBlinksOnTheMapsTicks(AppView &view)
    {
        QQuickItem *login = page(view, QStringLiteral("/login"));
        QVERIFY(login);
        auto *map = login->findChild<WorldMapCanvas *>(QStringLiteral("world_map_background"));
        auto *field = login->findChild<QQuickItem *>(QStringLiteral("login_username"));
        QVERIFY(map && field);
        auto *caret = field->findChild<QQuickItem *>(QStringLiteral("login_caret"));
        QVERIFY(caret && caret->isVisible());
        QVERIFY(map->isRunning());

        // Bindings hear of a new clock before this does: a blink on a tick
        // finds the clock changed since this last looked.
        double clockSeen = map->clock();
        int blinks = 0;
        int offTick = 0;
        const QMetaObject::Connection ticks =
            QObject::connect(map, &WorldMapCanvas::clockChanged, [&] { clockSeen = map->clock(); });
        const QMetaObject::Connection toggles = QObject::connect(caret, &QQuickItem::opacityChanged, [&] {
            ++blinks;
            if (map->clock() == clockSeen)
                ++offTick;
        });
        QTRY_VERIFY_WITH_TIMEOUT(blinks >= 3, 3000);
        QObject::disconnect(ticks);
        QObject::disconnect(toggles);
        QCOMPARE(offTick, 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_backend.startDemo(), qPrintable(m_backend.standardError()));
        m_user = m_backend.demoUser();
        m_password = m_backend.demoPassword();
    }

    void init()
    {
        m_preferences = std::make_shared<MemoryPreferencesStore>();
        m_secureStore = std::make_shared<MemorySecureStore>();
    }

    void signedOutUserSignsInThroughTheForm()
    {
        QElapsedTimer clock;
        clock.start();
        auto view = startApp();
        QVERIFY(view);
        AppContext *context = view->app()->context();
        context->settings()->setThemeMode(QStringLiteral("light"));
        const SceneDriver ui = inspect(*view);

        // The splash screen: the emblem with the brand name, no logo yet.
        QCOMPARE(ui.route(), QStringLiteral("/splash"));
        QTRY_VERIFY(ui.visible(QStringLiteral("splash_emblem")));
        QCOMPARE(ui.text(QStringLiteral("splash_brand_name")), QStringLiteral("Corvane"));
        QCOMPARE(ui.text(QStringLiteral("splash_tagline")), QStringLiteral("Secure VPN"));
        QVERIFY(ui.find(QStringLiteral("splash_progress")).value("found").toBool());
        QTest::qWait(kSplashSettled);
        QVERIFY(ui.shoot(QStringLiteral("splash-light")));

        // Signed out: the sign-in screen, once the delay is over.
        QTRY_COMPARE_WITH_TIMEOUT(ui.route(), QStringLiteral("/login"), 6000);
        QVERIFY(clock.elapsed() >= 3000);
        QTRY_VERIFY(page(*view, QStringLiteral("/login")));
        QTRY_VERIFY(ui.property(QStringLiteral("login_username"), QStringLiteral("activeFocus")).toBool());
        // The brand fades in; on a busy machine focus can land before its first frame.
        QTRY_VERIFY(ui.visible(QStringLiteral("login_header")));
        QVERIFY(!ui.visible(QStringLiteral("login_error")));
        // Dark whatever the theme setting says.
        QCOMPARE(QColor(ui.property(QStringLiteral("login_heading"), QStringLiteral("color")).toString()),
                 context->theme()->darkPalette().textPrimary());
        QTest::qWait(kLoginSettled);
        QVERIFY(ui.shoot(QStringLiteral("login-light")));
        caretBlinksOnTheMapsTicks(*view);
        if (QTest::currentTestFailed())
            return;

        // Submitting empty fields shows the fields' messages, no sign-in.
        QVERIFY(ui.click(QStringLiteral("login_submit")));
        QTRY_COMPARE(ui.text(QStringLiteral("login_username_message")), QStringLiteral("Please enter your username"));
        QCOMPARE(ui.text(QStringLiteral("login_password_message")), QStringLiteral("Please enter your password"));
        QVERIFY(!ui.visible(QStringLiteral("login_error")));

        // A wrong password: the backend's own words in the error box.
        const QString wrong = QStringLiteral("wrong-password");
        QVERIFY(ui.type(QStringLiteral("login_username"), QStringLiteral("  ") + m_user));
        // Enter in the user name moves on to the password.
        QVERIFY(ui.key(QStringLiteral("Return")));
        QTRY_VERIFY(ui.property(QStringLiteral("login_password"), QStringLiteral("activeFocus")).toBool());
        QVERIFY(ui.type(QStringLiteral("login_password"), wrong));
        QVERIFY(ui.click(QStringLiteral("login_submit")));
        QTRY_VERIFY(ui.visible(QStringLiteral("login_error")));
        QCOMPARE(ui.text(QStringLiteral("login_error")), kBadCredentials);
        QVERIFY(!ui.visible(QStringLiteral("login_username_message")));
        QCOMPARE(ui.text(QStringLiteral("login_username")), QStringLiteral("  ") + m_user);
        QCOMPARE(ui.read(QStringLiteral("login_password"), "text").toString(), wrong);
        QCOMPARE(ui.text(QStringLiteral("login_password")), QString()); // never through the inspector
        QCOMPARE(context->router()->location(), QStringLiteral("/login"));

        // The eye shows the password and hides it again.
        QCOMPARE(ui.read(QStringLiteral("login_password"), "echoMode").toInt(), 2);
        QVERIFY(ui.click(QStringLiteral("login_password_visibility")));
        QTRY_COMPARE(ui.read(QStringLiteral("login_password"), "echoMode").toInt(), 0);
        QTest::qWait(300);
        QVERIFY(ui.shoot(QStringLiteral("login-error")));
        QVERIFY(ui.click(QStringLiteral("login_password_visibility")));
        QTRY_COMPARE(ui.read(QStringLiteral("login_password"), "echoMode").toInt(), 2);

        // Correct it and press Enter in the password field: on to the VPN screen.
        QVERIFY(ui.type(QStringLiteral("login_password"), QString()));
        for (qsizetype i = 0; i < wrong.size(); ++i)
            QVERIFY(ui.key(QStringLiteral("Backspace")));
        QVERIFY(ui.type(QStringLiteral("login_password"), m_password));
        QVERIFY(ui.key(QStringLiteral("Return")));
        QTRY_COMPARE_WITH_TIMEOUT(ui.route(), QStringLiteral("/vpn"), 10000);
        QVERIFY(context->apiService()->isLoggedIn());
    }

    void storedSignInGoesStraightToTheVpnScreen()
    {
        {
            ApiService api(m_backend.baseUrl(), m_preferences.get(), m_secureStore.get());
            QCoro::waitFor(api.init());
            const auto failure = QCoro::waitFor(capturedVoid(api.login(m_user, m_password)));
            QVERIFY(!failure);
        }
        auto view = startApp();
        QVERIFY(view);
        Router *router = view->app()->context()->router();
        QCOMPARE(router->location(), QStringLiteral("/splash"));
        QStringList visited;
        connect(router, &Router::locationChanged, this, [&] { visited.append(router->location()); });

        QTRY_COMPARE_WITH_TIMEOUT(router->location(), QStringLiteral("/vpn"), 6000);
        QTest::qWait(200);
        QCOMPARE(visited, QStringList{QStringLiteral("/vpn")});
    }

    void screensInTheDarkThemeAndInArabic()
    {
        auto view = startApp();
        QVERIFY(view);
        AppContext *context = view->app()->context();
        context->settings()->setThemeMode(QStringLiteral("dark"));
        const SceneDriver ui = inspect(*view);
        QTest::qWait(kSplashSettled);
        QVERIFY(ui.shoot(QStringLiteral("splash-dark")));
        QTRY_COMPARE_WITH_TIMEOUT(ui.route(), QStringLiteral("/login"), 6000);
        QTRY_VERIFY(page(*view, QStringLiteral("/login")));
        QTest::qWait(kLoginSettled);
        QVERIFY(ui.shoot(QStringLiteral("login-dark")));

        // An on-screen keyboard leaving too little room hides the brand, not the typing.
        QQuickItem *login = page(*view, QStringLiteral("/login"));
        QVERIFY(ui.type(QStringLiteral("login_username"), m_user));
        login->setProperty("keyboardHeight", 400);
        QTRY_VERIFY(!ui.visible(QStringLiteral("login_header")));
        QVERIFY(ui.visible(QStringLiteral("login_username")));
        login->setProperty("keyboardHeight", 100); // 650 left: room enough
        QTRY_VERIFY(ui.visible(QStringLiteral("login_header")));
        login->setProperty("keyboardHeight", 0);
        QCOMPARE(ui.text(QStringLiteral("login_username")), m_user);

        // The television form: larger, top-aligned, the subtitle under the button.
        login->setProperty("tv", true);
        QTRY_VERIFY(ui.visible(QStringLiteral("login_tv_subtitle")));
        QVERIFY(!ui.visible(QStringLiteral("login_subtitle")));
        QCOMPARE(ui.read(QStringLiteral("login_submit"), "height").toReal(), 62.0);
        QVERIFY(ui.shoot(QStringLiteral("login-tv")));
        login->setProperty("tv", false);

        // Arabic: every text follows at once, the layout is mirrored.
        context->settings()->setLocale(QStringLiteral("ar"));
        QTRY_VERIFY(context->l10n()->rightToLeft());
        QCOMPARE(
            ui.text(QStringLiteral("login_heading")),
            AppLocalizations::translate(QStringLiteral("signIn"), QStringLiteral("ar"), QStringLiteral("Corvane")));
        QCOMPARE(ui.read(QStringLiteral("login_heading"), "effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));
        QVERIFY(ui.click(QStringLiteral("login_submit")));
        QTRY_VERIFY(ui.visible(QStringLiteral("login_password_message")));
        QTest::qWait(300);
        QVERIFY(ui.shoot(QStringLiteral("login-ar")));

        context->settings()->setThemeMode(QStringLiteral("light"));
        context->router()->go(QStringLiteral("/splash"));
        QTRY_VERIFY(page(*view, QStringLiteral("/splash")));
        QCOMPARE(
            ui.text(QStringLiteral("splash_tagline")),
            AppLocalizations::translate(QStringLiteral("secureVpn"), QStringLiteral("ar"), QStringLiteral("Corvane")));
        QTest::qWait(kSplashSettled);
        QVERIFY(ui.shoot(QStringLiteral("splash-ar")));
        QTRY_COMPARE_WITH_TIMEOUT(ui.route(), QStringLiteral("/login"), 6000);
    }

    // The sign-in page is dark whatever the theme says: the widgets on it take
    // the page's palette, not the theme's. With a navy brand in light mode the
    // shield still stands out from the backdrop and the focus ring's outer
    // stroke is light.
    void signInWidgetsTakeThePagesPalette()
    {
        // The navy brand of an earlier run, from the branding cache.
        const Branding navy(QStringLiteral("Acme"), 0xFF1E3A8A, Branding::defaultSecondaryColor);
        m_preferences->setString(PreferenceKeys::branding,
                                 QString::fromUtf8(QJsonDocument(navy.toJson()).toJson(QJsonDocument::Compact)));
        auto view = startApp();
        QVERIFY(view);
        AppContext *context = view->app()->context();
        context->settings()->setThemeMode(QStringLiteral("light"));
        QTRY_COMPARE(context->theme()->darkPalette().brand(), QColor::fromRgba(0xFF1E3A8A));
        const SceneDriver ui = inspect(*view);
        QTRY_COMPARE_WITH_TIMEOUT(ui.route(), QStringLiteral("/login"), 6000);
        QQuickItem *login = nullptr;
        QTRY_VERIFY((login = page(*view, QStringLiteral("/login"))));
        QVERIFY(!context->theme()->isDark());

        const AppPalette pagePalette = context->theme()->darkPalette();
        const QRgb backdrop = 0xFF060A14;
        QQuickItem *shield = SceneDriver::shown(login, QStringLiteral("shield_check_mark"));
        QVERIFY(shield);
        const QColor shieldColor = shield->property("shieldColor").value<QColor>();
        QCOMPARE(shieldColor, context->theme()->ensureContrast(pagePalette.brand(), pagePalette.background(), 3.0));
        QVERIFY2(Contrast::contrastRatio(shieldColor.rgba(), backdrop) >= 2.9,
                 qPrintable(Branding::colorToHex(shieldColor.rgba())));

        const auto rings = login->findChildren<QQuickItem *>(QStringLiteral("focus_ring"));
        QVERIFY(!rings.isEmpty());
        for (QQuickItem *ring : rings) {
            const QColor outer = ring->property("outerColor").value<QColor>();
            QCOMPARE(outer, pagePalette.onBackground());
            QVERIFY(Contrast::contrastRatio(outer.rgba(), backdrop) >= 4.5);
        }
        // The styled controls draw with the page's roles too.
        QCOMPARE(QColor(ui.property(QStringLiteral("login_username"), QStringLiteral("color")).toString()),
                 pagePalette.textPrimary());
        QTest::qWait(kLoginSettled);
        QVERIFY(ui.shoot(QStringLiteral("login-navy-light")));
    }
};

QTEST_MAIN(TestLoginSplashScene)
#include "tst_loginsplashscene.moc"
