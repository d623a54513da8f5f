// The settings, account and help screens and the update offer of the real
// program, against the reference backend.

#include "appsession.h"
#include "offscreenscreen.h"
#include "scenedriver.h"

#include <QDir>
#include <QImage>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

const QString expiredUser = QStringLiteral("expired");
const QString expiredPassword = QStringLiteral("heron-8812-moss");
constexpr int windowWidth = 1100;

auto showsText(const QString &text)
{
    return [text](const ItemState &state) { return state.visible && state.text == text; };
}

auto hidden()
{
    return [](const ItemState &state) { return !state.visible; };
}

} // namespace

class TestE2eScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppSession> m_session;

    bool start(const QStringList &backendArguments = {})
    {
        m_session = std::make_unique<AppSession>(QString::fromLatin1(QTest::currentTestFunction()));
        return m_session->start(backendArguments);
    }

    bool openPage(const QString &button, const QString &route)
    {
        return m_session->waitForVisible(button) && m_session->click(button) && m_session->waitForPage(route);
    }

private slots:
    void cleanup()
    {
        if (m_session && QTest::currentTestFailed())
            qInfo().noquote() << "app log:\n" << m_session->appLog();
        m_session.reset();
    }

    // A 1440x900 laptop screen at a scale of 1.5 (960x600 logical pixels):
    // the window fits it, and its place is kept for the next run.
    void windowOnAScaledLaptopScreen()
    {
        m_session = std::make_unique<AppSession>(QStringLiteral("scaled-laptop"));
        m_session->setAppEnvironment(QStringLiteral("QT_QPA_PLATFORM"), OffscreenScreen::laptop());
        m_session->setAppEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
        QVERIFY(m_session->start());
        QVERIFY(m_session->signIn(m_session->backend().demoUser(), m_session->backend().demoPassword()));
        QVERIFY(m_session->waitForPage(QStringLiteral("/vpn")));
        QVERIFY(m_session->screenshot(QStringLiteral("vpn")));
        const QImage picture(QDir(screenshotDirectory()).filePath(QStringLiteral("e2e-scaled-laptop-vpn.png")));
        QVERIFY(!picture.isNull());
        QVERIFY2(picture.width() <= 1440 && picture.height() <= 900,
                 qPrintable(QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height())));
        m_session->stopApp();
        const QSettings preferences(QDir(m_session->dataDir()).filePath(QStringLiteral("preferences.ini")),
                                    QSettings::IniFormat);
        QVERIFY(preferences.value(QStringLiteral("window_place_v1")).toString().contains(QLatin1String("\"width\"")));
    }

    // The account screen of an active account; theme and language changed
    // from the settings screen mirror the whole window; log out from there.
    void settingsAccountAndLogout()
    {
        QVERIFY(start());
        AppSession &app = *m_session;
        QVERIFY(app.signIn(app.backend().demoUser(), app.backend().demoPassword()));
        QVERIFY(app.waitForPage(QStringLiteral("/vpn")));

        QVERIFY(openPage(QStringLiteral("nav_account"), QStringLiteral("/account")));
        QVERIFY(app.waitFor(QStringLiteral("account_status"), showsText(QStringLiteral("Active"))));
        QCOMPARE(app.find(QStringLiteral("account_username")).text, app.backend().demoUser());
        QCOMPARE(app.find(QStringLiteral("account_expires")).text, QStringLiteral("Dec 31, 2035"));
        QVERIFY(!app.find(QStringLiteral("account_blocked_message")).visible);
        // The rail at the left edge, the VPN destination above the account one.
        const QRectF vpnItem = app.find(QStringLiteral("nav_vpn")).rect;
        QVERIFY(vpnItem.right() < windowWidth / 2
                && vpnItem.top() < app.find(QStringLiteral("nav_account")).rect.top());
        app.screenshot(QStringLiteral("account"));

        QVERIFY(openPage(QStringLiteral("account_settings_button"), QStringLiteral("/settings")));
        QVERIFY(app.click(QStringLiteral("settings_theme")));
        QVERIFY(app.waitForVisible(QStringLiteral("theme_option_dark")));
        QVERIFY(app.click(QStringLiteral("theme_option_dark")));
        QVERIFY(app.waitFor(QStringLiteral("theme_option_dark"), hidden()));
        QVERIFY(app.waitForText(QStringLiteral("settings_theme"), QStringLiteral("Theme")));

        QVERIFY(app.click(QStringLiteral("settings_language")));
        QVERIFY(app.waitForVisible(QStringLiteral("language_option_ar")));
        QVERIFY(app.click(QStringLiteral("language_option_ar")));
        QVERIFY(app.waitFor(QStringLiteral("language_option_ar"), hidden()));
        // Arabic: the texts and the back button's side.
        QVERIFY(app.waitFor(QStringLiteral("settings_back"),
                            [](const ItemState &state) { return state.rect.left() > windowWidth / 2; }));
        QVERIFY(app.find(QStringLiteral("settings_check_updates")).text != QLatin1String("Check for updates"));
        app.screenshot(QStringLiteral("settings-dark-arabic"));

        // Back on the account screen, the rail sits at the right edge.
        QVERIFY(app.click(QStringLiteral("settings_back")));
        QVERIFY(app.waitForPage(QStringLiteral("/account")));
        QVERIFY(app.waitFor(QStringLiteral("nav_vpn"),
                            [](const ItemState &state) { return state.rect.left() > windowWidth / 2; }));
        app.screenshot(QStringLiteral("account-dark-arabic"));

        QVERIFY(openPage(QStringLiteral("account_settings_button"), QStringLiteral("/settings")));
        QVERIFY(app.click(QStringLiteral("settings_logout")));
        QVERIFY(app.waitForVisible(QStringLiteral("logout_confirm")));
        QVERIFY(app.click(QStringLiteral("logout_confirm")));
        QVERIFY(app.waitForRoute(QStringLiteral("/login")));
    }

    // An expired account: the chip in its colour, the dates and the message.
    void expiredAccount()
    {
        QVERIFY(start());
        AppSession &app = *m_session;
        QVERIFY(app.signIn(expiredUser, expiredPassword));
        QVERIFY(app.waitForPage(QStringLiteral("/vpn")));
        QVERIFY(openPage(QStringLiteral("nav_account"), QStringLiteral("/account")));
        QVERIFY(app.waitFor(QStringLiteral("account_status"), showsText(QStringLiteral("Expired"))));
        QVERIFY(app.waitForVisible(QStringLiteral("account_blocked_message")));
        QVERIFY(!app.find(QStringLiteral("account_expires")).text.isEmpty());
        QVERIFY(app.find(QStringLiteral("account_member_since")).visible);
        app.screenshot(QStringLiteral("expired-account"));
    }

    // The support contacts open in the desktop's handlers and are copied.
    void helpContactsOpenedAndCopied()
    {
        QVERIFY(start());
        AppSession &app = *m_session;
        QVERIFY(app.signIn(app.backend().demoUser(), app.backend().demoPassword()));
        QVERIFY(app.waitForPage(QStringLiteral("/vpn")));
        QVERIFY(openPage(QStringLiteral("nav_account"), QStringLiteral("/account")));
        QVERIFY(openPage(QStringLiteral("account_help"), QStringLiteral("/help")));

        QVERIFY(app.waitForText(QStringLiteral("help_support_url_value"), QStringLiteral("https://127.0.0.1/support")));
        QVERIFY(app.click(QStringLiteral("help_support_url_open")));
        QVERIFY(app.click(QStringLiteral("help_support_email_open")));
        // Each goes to a handler process of its own: they may finish in either order.
        const auto opened = [&app] {
            QStringList addresses = app.openedAddresses();
            addresses.sort();
            return addresses;
        };
        QTRY_COMPARE_WITH_TIMEOUT(
            opened(),
            (QStringList{QStringLiteral("https://127.0.0.1/support"), QStringLiteral("mailto:support@corvane.test")}),
            10000);
        QVERIFY(app.click(QStringLiteral("help_support_email_copy")));
        QVERIFY(app.waitForText(QStringLiteral("help_snack_text"), QStringLiteral("Copied")));
        app.screenshot(QStringLiteral("help"));
        QVERIFY(app.click(QStringLiteral("help_back")));
        QVERIFY(app.waitForPage(QStringLiteral("/account")));
    }

    // An optional update is offered at start; "Update now" opens the download
    // page and closes the dialog.
    void optionalUpdate()
    {
        QVERIFY(start({QStringLiteral("--offer-update"), QStringLiteral("optional")}));
        AppSession &app = *m_session;
        QVERIFY(app.waitForVisible(QStringLiteral("update_now"), 30000));
        QVERIFY(app.find(QStringLiteral("update_later")).visible);
        QVERIFY(app.find(QStringLiteral("update_version_line")).text.contains(QStringLiteral("1.1.0")));
        app.screenshot(QStringLiteral("offer"));
        QVERIFY(app.click(QStringLiteral("update_now")));
        QVERIFY(app.waitFor(QStringLiteral("update_dialog"), hidden()));
        QTRY_COMPARE_WITH_TIMEOUT(app.openedAddresses(),
                                  QStringList{QStringLiteral("https://127.0.0.1/downloads/corvane-1.1.0")}, 10000);
        // The sign-in page is usable again.
        QVERIFY(app.signIn(app.backend().demoUser(), app.backend().demoPassword()));
        QVERIFY(app.waitForRoute(QStringLiteral("/vpn")));
    }

    // A required update has no "Later", ignores Escape, stays after the page
    // opened, and is offered again at the next start.
    void requiredUpdate()
    {
        QVERIFY(start({QStringLiteral("--offer-update"), QStringLiteral("required")}));
        AppSession &app = *m_session;
        QVERIFY(app.waitForVisible(QStringLiteral("update_now"), 30000));
        QVERIFY(app.find(QStringLiteral("update_required_note")).visible);
        QVERIFY(!app.find(QStringLiteral("update_later")).visible);
        QVERIFY(app.key(QStringLiteral("Escape")));
        AppSession::pause(300);
        QVERIFY(app.find(QStringLiteral("update_now")).visible);

        QVERIFY(app.click(QStringLiteral("update_now")));
        QVERIFY(app.waitForVisible(QStringLiteral("update_reopen")));
        QVERIFY(app.find(QStringLiteral("update_browser_opened")).visible);
        QCOMPARE(app.find(QStringLiteral("update_address")).text,
                 QStringLiteral("https://127.0.0.1/downloads/corvane-1.1.0"));
        QTRY_COMPARE_WITH_TIMEOUT(app.openedAddresses().size(), 1, 10000);
        app.screenshot(QStringLiteral("required-opened"));

        app.stopApp();
        QVERIFY(app.startApp());
        QVERIFY(app.waitForVisible(QStringLiteral("update_now"), 30000));
    }
};

QTEST_GUILESS_MAIN(TestE2eScreens)
#include "tst_e2e_screens.moc"
