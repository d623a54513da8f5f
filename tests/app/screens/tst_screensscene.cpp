#include "appviewlauncher.h"
#include "backendprocess.h"
#include "core/l10n/applocalizations.h"
#include "core/router/router.h"
#include "core/theme/apptheme.h"
#include "fakeurllauncher.h"
#include "main/appmain.h"
#include "main/appview.h"
#include "main/settledmemoryrelease.h"
#include "memorystores.h"
#include "providers/appcontext.h"
#include "providers/settingsnotifier.h"
#include "scenedriver.h"
#include "services/apiservice.h"
#include "taskresult.h"

#include <QCoroTask>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Corvane;

namespace {

// The item's rectangle in window coordinates.
QRectF sceneRect(QQuickItem *item)
{
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

} // namespace

// The settings, account and help screens and the navigation shell in the real
// application scene, signed in to the reference backend, in light, dark and
// Arabic.
class TestScreensScene : public QObject
{
    Q_OBJECT

    BackendProcess m_backend;
    QTemporaryDir m_dataDir;
    std::shared_ptr<MemoryPreferencesStore> m_preferences = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<MemorySecureStore> m_secureStore = std::make_shared<MemorySecureStore>();
    std::shared_ptr<FakeUrlLauncher> m_links = std::make_shared<FakeUrlLauncher>();
    std::unique_ptr<AppView> m_view;
    AppContext *m_context = nullptr;
    std::unique_ptr<SceneDriver> m_ui;

    void resize(int width, int height = 750)
    {
        m_view->window()->setMinimumSize(QSize(1, 1));
        m_view->window()->resize(width, height);
        QTRY_COMPARE(m_view->window()->width(), width);
    }

    // Theme and language, then the theme's blend and the layout settle.
    void setVariant(const QString &theme, const QString &language)
    {
        m_context->settings()->setThemeMode(theme);
        m_context->settings()->setLocale(language);
        AppTheme *appTheme = m_context->theme();
        QTRY_VERIFY_WITH_TIMEOUT(appTheme->palette() == appTheme->targetPalette(), 3000);
        QTest::qWait(400); // the screens' entry animations
    }

    // Light, dark and Arabic screenshots of the screen on show.
    void shootVariants(const QString &name)
    {
        setVariant(QStringLiteral("light"), QStringLiteral("en"));
        QVERIFY(m_ui->shoot(name + QStringLiteral("-light")));
        setVariant(QStringLiteral("dark"), QStringLiteral("en"));
        QVERIFY(m_ui->shoot(name + QStringLiteral("-dark")));
        setVariant(QStringLiteral("light"), QStringLiteral("ar"));
        QVERIFY(m_ui->shoot(name + QStringLiteral("-arabic")));
    }

    bool openPage(const QString &button, const QString &route)
    {
        if (!m_ui->click(button) || !QTest::qWaitFor([&] { return m_ui->route() == route; }, 5000))
            return false;
        QTest::qWait(500); // the stack's push transition
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_backend.startDemo(), qPrintable(m_backend.standardError()));
        ApiService api(m_backend.baseUrl(), m_preferences.get(), m_secureStore.get());
        QCoro::waitFor(api.init());
        QVERIFY(!QCoro::waitFor(capturedVoid(api.login(m_backend.demoUser(), m_backend.demoPassword()))));

        AppConfig config;
        config.apiBaseUrl = m_backend.baseUrl();
        config.ipEchoUrl = m_backend.baseUrl();
        config.dataDir = m_dataDir.path();
        m_view = startAppView(config, {m_preferences, m_secureStore, nullptr, m_links});
        QVERIFY(m_view);
        m_context = m_view->app()->context();
        m_ui = std::make_unique<SceneDriver>(m_view->window(), m_context->router());
        resize(1100);
        QTRY_COMPARE_WITH_TIMEOUT(m_ui->route(), QStringLiteral("/vpn"), 8000);
    }

    // The account branch's page is made when the branch is first shown and
    // kept from then on; once a navigation settles, the types of the pages
    // left behind are dropped and pages are still made as before.
    void pagesMadeWhenFirstShown()
    {
        const SettledMemoryRelease *release = m_view->app()->memoryRelease();
        QVERIFY(release);
        QTRY_VERIFY_WITH_TIMEOUT(release->releases() >= 1, 8000); // after the splash left
        QQuickItem *root = m_view->window()->contentItem();
        QVERIFY(SceneDriver::named(root, QStringLiteral("/vpn")));
        QVERIFY(!SceneDriver::named(root, QStringLiteral("/account")));

        QVERIFY(openPage(QStringLiteral("nav_account"), QStringLiteral("/account")));
        QTRY_COMPARE(m_ui->text(QStringLiteral("account_username")), QStringLiteral("demo"));
        QVERIFY(openPage(QStringLiteral("nav_vpn"), QStringLiteral("/vpn")));
        QQuickItem *account = SceneDriver::named(root, QStringLiteral("/account"));
        QVERIFY(account && !account->isVisible());

        // Settings, pushed over the shell and popped, are made afresh each time.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(openPage(QStringLiteral("nav_account"), QStringLiteral("/account")));
            QVERIFY(openPage(QStringLiteral("account_settings_button"), QStringLiteral("/settings")));
            QTRY_VERIFY(m_ui->visible(QStringLiteral("settings_theme")));
            m_context->router()->pop();
            QTRY_COMPARE(m_ui->route(), QStringLiteral("/account"));
            QTRY_VERIFY_WITH_TIMEOUT(!SceneDriver::named(root, QStringLiteral("/settings")), 5000);
            const int settled = release->releases();
            QTRY_VERIFY_WITH_TIMEOUT(release->releases() > settled, 8000);
        }
        QVERIFY(openPage(QStringLiteral("nav_vpn"), QStringLiteral("/vpn")));
    }

    // The television shell over the signed-in scene, driven with the keys.
    void tvShellRailKeysAndContentFocus()
    {
        setVariant(QStringLiteral("light"), QStringLiteral("en"));
        QQmlComponent component(m_view->window()->engine());
        component.setData("import QtQuick\nimport Corvane\nTvNavShell { router: AppContext.router; z: 10 }",
                          QUrl(QStringLiteral("qrc:/tests/TvShellScene.qml")));
        std::unique_ptr<QQuickItem> shell(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(shell, qPrintable(component.errorString()));
        shell->setParentItem(m_view->window()->rootObject());
        shell->setSize(m_view->window()->rootObject()->size());
        QQuickWindow *window = m_view->window();
        const auto focused = [window] {
            return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString();
        };
        const auto item = [&shell](const QString &id) { return SceneDriver::shown(shell.get(), id); };

        // Entering home puts the focus on the registered control, or the first one.
        QTRY_VERIFY(shell->isAncestorOf(window->activeFocusItem()));

        item(QStringLiteral("tv_rail_home"))->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("tv_rail_home"));
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("tv_rail_help")); // nothing below the last
        // The rail is expanded while one of its items has the focus.
        QTRY_VERIFY(item(QStringLiteral("tv_rail"))->width() > 208);

        // Select on settings opens it and its first control takes the focus.
        QTest::keyClick(window, Qt::Key_Up);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(focused(), QStringLiteral("settings_theme"), 5000);
        QVERIFY(item(QStringLiteral("settings_screen")));
        QVERIFY(!item(QStringLiteral("settings_back"))); // embedded: no back button
        QVERIFY(m_ui->shoot(QStringLiteral("tv-settings")));

        // Left leads to the rail; Right returns to the same control.
        QTest::keyClick(window, Qt::Key_Left);
        QCOMPARE(focused(), QStringLiteral("tv_rail_settings"));
        QTest::keyClick(window, Qt::Key_Right);
        QTRY_COMPARE(focused(), QStringLiteral("settings_theme"));

        // Help from the settings screen opens the shell's help destination.
        QVERIFY(QMetaObject::invokeMethod(item(QStringLiteral("settings_help")), "clicked"));
        QTRY_VERIFY(item(QStringLiteral("help_screen")));
        QCOMPARE(m_ui->route(), QStringLiteral("/vpn")); // not the "/help" route
        QVERIFY(!item(QStringLiteral("help_back")));

        // Back opens home.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(shell->property("selected").toString(), QStringLiteral("home"));
        QCOMPARE(m_ui->route(), QStringLiteral("/vpn"));
    }

    void railFromNineHundredAndOnePixels()
    {
        setVariant(QStringLiteral("light"), QStringLiteral("en"));
        resize(900);
        QTRY_VERIFY(m_ui->visible(QStringLiteral("bottom_nav")));
        QVERIFY(!m_ui->visible(QStringLiteral("nav_rail")));
        // The bar lies along the bottom, the VPN destination first.
        QQuickItem *vpn = m_ui->shown(QStringLiteral("nav_vpn"));
        QQuickItem *account = m_ui->shown(QStringLiteral("nav_account"));
        QVERIFY(vpn && account);
        QCOMPARE(sceneRect(vpn).bottom(), 750.0);
        QVERIFY(sceneRect(vpn).left() < sceneRect(account).left());

        resize(901);
        QTRY_VERIFY(m_ui->visible(QStringLiteral("nav_rail")));
        vpn = m_ui->shown(QStringLiteral("nav_vpn"));
        account = m_ui->shown(QStringLiteral("nav_account"));
        QVERIFY(sceneRect(vpn).left() < 100 && sceneRect(vpn).top() < sceneRect(account).top());

        // Arabic: the rail moves to the right edge.
        setVariant(QStringLiteral("light"), QStringLiteral("ar"));
        QTRY_VERIFY(sceneRect(m_ui->shown(QStringLiteral("nav_rail"))).right() == 901.0);
        setVariant(QStringLiteral("light"), QStringLiteral("en"));
        resize(1100);
    }

    void accountScreen()
    {
        QVERIFY(openPage(QStringLiteral("nav_account"), QStringLiteral("/account")));
        QTRY_COMPARE(m_ui->text(QStringLiteral("account_username")), QStringLiteral("demo"));
        QCOMPARE(m_ui->text(QStringLiteral("account_initial")), QStringLiteral("D"));
        QCOMPARE(m_ui->text(QStringLiteral("account_status")), QStringLiteral("Active"));
        // The demo account's dates, written the English way.
        QCOMPARE(m_ui->text(QStringLiteral("account_expires")), QStringLiteral("Dec 31, 2035"));
        QVERIFY(m_ui->visible(QStringLiteral("account_member_since")));
        QVERIFY(!m_ui->visible(QStringLiteral("account_blocked_message")));
        // The chip in the palette's tint of the success colour.
        QQuickItem *chip = m_ui->shown(QStringLiteral("account_status"));
        const AppPalette palette = m_context->theme()->targetPalette();
        QCOMPARE(chip->property("color").value<QColor>(), palette.tint(palette.success()));

        shootVariants(QStringLiteral("account"));
        // Arabic: Arabic month names and digits, the chip at the left end of its row.
        const QString arabicDate = m_ui->text(QStringLiteral("account_expires"));
        QVERIFY2(arabicDate.contains(QStringLiteral("ديسمبر")), qPrintable(arabicDate));
        QQuickItem *details = m_ui->shown(QStringLiteral("account_details"));
        QVERIFY(sceneRect(chip).center().x() < sceneRect(details).center().x());
        setVariant(QStringLiteral("light"), QStringLiteral("en"));
        QVERIFY(sceneRect(chip).center().x() > sceneRect(details).center().x());
    }

    void settingsScreenAndItsDialogs()
    {
        QVERIFY(openPage(QStringLiteral("account_settings_button"), QStringLiteral("/settings")));
        QTRY_VERIFY(m_ui->visible(QStringLiteral("settings_version")));
        QCOMPARE(m_ui->text(QStringLiteral("settings_check_updates")), QStringLiteral("Check for updates"));
        QVERIFY(m_ui->visible(QStringLiteral("settings_back")));
        QVERIFY(m_ui->visible(QStringLiteral("settings_vpn_options")));

        // Theme from its dialog.
        QVERIFY(m_ui->click(QStringLiteral("settings_theme")));
        QTRY_VERIFY(m_ui->visible(QStringLiteral("theme_option_dark")));
        QVERIFY(m_ui->shoot(QStringLiteral("settings-theme-dialog")));
        QVERIFY(m_ui->click(QStringLiteral("theme_option_dark")));
        QTRY_COMPARE(m_context->settings()->themeModeName(), QStringLiteral("dark"));
        QTRY_VERIFY(!m_ui->visible(QStringLiteral("theme_option_dark")));

        // Language from its dialog: the texts turn Arabic at once, and the
        // back button moves to the right.
        QVERIFY(m_ui->click(QStringLiteral("settings_language")));
        QTRY_VERIFY(m_ui->visible(QStringLiteral("language_option_ar")));
        QVERIFY(m_ui->click(QStringLiteral("language_option_ar")));
        QTRY_VERIFY(m_context->l10n()->rightToLeft());
        QCOMPARE(m_context->settings()->locale(), QStringLiteral("ar"));
        QTRY_VERIFY(!m_ui->visible(QStringLiteral("language_option_ar")));
        QTRY_VERIFY(sceneRect(m_ui->shown(QStringLiteral("settings_back"))).left() > 1100 / 2);
        // The dialogs mirror too: the radio mark right of the label.
        QVERIFY(m_ui->click(QStringLiteral("settings_language")));
        QTRY_VERIFY(m_ui->visible(QStringLiteral("language_option_ar")));
        QVERIFY(m_ui->shoot(QStringLiteral("settings-language-dialog-arabic")));
        QTest::keyClick(m_view->window(), Qt::Key_Escape);
        QTRY_VERIFY(!m_ui->visible(QStringLiteral("language_option_ar")));

        shootVariants(QStringLiteral("settings"));
        setVariant(QStringLiteral("light"), QStringLiteral("en"));
        QVERIFY(sceneRect(m_ui->shown(QStringLiteral("settings_back"))).left() < 1100 / 2);

        // The demo backend's build is the installed one.
        QVERIFY(m_ui->click(QStringLiteral("settings_version")));
        QTRY_COMPARE_WITH_TIMEOUT(m_ui->text(QStringLiteral("settings_update_result_text")),
                                  QStringLiteral("You have the latest version."), 8000);
        QCOMPARE(m_ui->text(QStringLiteral("settings_check_updates")), QStringLiteral("Check for updates"));
    }

    void helpScreen()
    {
        QVERIFY(openPage(QStringLiteral("settings_help"), QStringLiteral("/help")));
        QTRY_VERIFY(m_ui->visible(QStringLiteral("help_support_url")));
        QVERIFY(!m_ui->visible(QStringLiteral("help_empty")));
        QCOMPARE(m_ui->text(QStringLiteral("help_support_url_value")), QStringLiteral("https://127.0.0.1/support"));

        m_links->opened.clear();
        m_links->copied.clear();
        QVERIFY(m_ui->click(QStringLiteral("help_support_email_open")));
        QCOMPARE(m_links->opened, QList<QUrl>{QUrl(QStringLiteral("mailto:support@corvane.test"))});
        QVERIFY(m_links->copied.isEmpty());

        // The system refuses: the address is copied instead, with the message.
        m_links->opens = false;
        QVERIFY(m_ui->click(QStringLiteral("help_support_url_open")));
        QCOMPARE(m_links->copied, QStringList{QStringLiteral("https://127.0.0.1/support")});
        QTRY_COMPARE(m_ui->text(QStringLiteral("help_snack_text")), QStringLiteral("Copied"));
        m_links->opens = true;
        QVERIFY(m_ui->click(QStringLiteral("help_support_email_copy")));
        QCOMPARE(m_links->copied.last(), QStringLiteral("support@corvane.test"));

        shootVariants(QStringLiteral("help"));
        // Arabic: the copy button at the left end of its row.
        QQuickItem *row = m_ui->shown(QStringLiteral("help_support_url"));
        QQuickItem *copy = m_ui->shown(QStringLiteral("help_support_url_copy"));
        QVERIFY(sceneRect(copy).center().x() < sceneRect(row).center().x());
        setVariant(QStringLiteral("light"), QStringLiteral("en"));
        QVERIFY(sceneRect(copy).center().x() > sceneRect(row).center().x());

        QVERIFY(m_ui->click(QStringLiteral("help_back")));
        QTRY_COMPARE(m_ui->route(), QStringLiteral("/settings"));
    }

    void logoutFromSettings()
    {
        QTest::qWait(500);
        QVERIFY(m_ui->click(QStringLiteral("settings_logout")));
        QTRY_VERIFY(m_ui->visible(QStringLiteral("logout_cancel")));
        QVERIFY(m_ui->click(QStringLiteral("logout_cancel")));
        QTRY_VERIFY(!m_ui->visible(QStringLiteral("logout_cancel")));
        QCOMPARE(m_ui->route(), QStringLiteral("/settings"));

        QVERIFY(m_ui->click(QStringLiteral("settings_logout")));
        QTRY_VERIFY(m_ui->visible(QStringLiteral("logout_confirm")));
        QVERIFY(m_ui->click(QStringLiteral("logout_confirm")));
        QTRY_COMPARE_WITH_TIMEOUT(m_ui->route(), QStringLiteral("/login"), 10000);
        QVERIFY(!m_context->apiService()->isLoggedIn());
    }

    void cleanupTestCase()
    {
        m_ui.reset();
        m_view.reset();
    }
};

QTEST_MAIN(TestScreensScene)
#include "tst_screensscene.moc"
