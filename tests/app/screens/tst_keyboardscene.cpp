#include "appviewlauncher.h"
#include "backendprocess.h"
#include "core/router/router.h"
#include "core/theme/apptheme.h"
#include "main/appmain.h"
#include "main/appview.h"
#include "memorystores.h"
#include "providers/appcontext.h"
#include "providers/settingsnotifier.h"
#include "scenedriver.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Corvane;

namespace {

// Whether a flickable around the item shows all of it.
bool inView(const QQuickItem *item, const QSize &window)
{
    const QRectF area = SceneDriver::sceneRect(item);
    if (!QRectF(QPointF(0, 0), QSizeF(window)).adjusted(-1, -1, 1, 1).contains(area))
        return false;
    for (const QQuickItem *parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (parent->clip() && !SceneDriver::sceneRect(parent).adjusted(-1, -1, 1, 1).contains(area))
            return false;
    }
    return true;
}

double luminance(QRgb pixel)
{
    return (0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel)) / 255.0;
}

} // namespace

// The screens from the keyboard alone, in the real application scene signed
// in to the reference backend: Tab reaches every control in the order it is
// laid out (mirrored in Arabic), each shows its focus ring when it has the
// focus and is scrolled into view; Enter, Space and Escape do what they say,
// and the focus goes back where it came from.
class TestKeyboardScene : public QObject
{
    Q_OBJECT

    BackendProcess m_backend;
    QTemporaryDir m_dataDir;
    std::shared_ptr<MemoryPreferencesStore> m_preferences = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<MemorySecureStore> m_secureStore = std::make_shared<MemorySecureStore>();
    std::unique_ptr<AppView> m_view;
    AppContext *m_context = nullptr;
    std::unique_ptr<SceneDriver> m_ui;

    QQuickWindow *window() const { return m_view->window(); }

    // Whether a text on show reads exactly this (popups included).
    bool shownText(const QString &text) const { return shownText(window()->contentItem(), text); }
    static bool shownText(const QQuickItem *item, const QString &text)
    {
        if (!item->isVisible() || item->opacity() <= 0)
            return false;
        if (item->inherits("QQuickText") && item->property("text").toString() == text)
            return true;
        const QList<QQuickItem *> children = item->childItems();
        return std::any_of(children.begin(), children.end(),
                           [&text](QQuickItem *child) { return shownText(child, text); });
    }

    QQuickItem *focused() const { return window()->activeFocusItem(); }
    QString focusedName() const { return SceneDriver::nameOf(focused()); }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window(), key, modifiers);
        QTest::qWait(20);
    }

    void typeText(const QString &text)
    {
        for (const QChar ch : text)
            QTest::keyClick(window(), ch.toLatin1());
    }

    void setVariant(const QString &theme, const QString &language)
    {
        m_context->settings()->setThemeMode(theme);
        m_context->settings()->setLocale(language);
        AppTheme *appTheme = m_context->theme();
        QTRY_VERIFY_WITH_TIMEOUT(appTheme->palette() == appTheme->targetPalette(), 3000);
    }

    bool waitForPage(const QString &route)
    {
        if (!QTest::qWaitFor([&] { return m_ui->route() == route; }, 5000))
            return false;
        QTest::qWait(700); // the push transition and the entry animations
        return true;
    }

    // The ring is drawn along the control's edge in two tones: the page's
    // ink (black or white) outside, the page colour inside it. A text field
    // shows its focus by its edge's colour instead: there the picture changes.
    bool ringShown(const QQuickItem *item, const QImage &before) const
    {
        const bool field = item->inherits("QQuickTextInput");
        return QTest::qWaitFor(
            [&] {
                const QImage after = window()->grabWindow();
                const qreal scale = after.width() / qreal(window()->width());
                const QRectF area = SceneDriver::sceneRect(item);
                const auto at = [&](const QImage &image, qreal depth) {
                    return luminance(image.pixel((QPointF(area.center().x(), area.top() + depth) * scale).toPoint()));
                };
                if (field)
                    return std::abs(at(after, 1.5) - at(before, 1.5)) > 0.2;
                // The inner ring is 1.5 wide: one of these lies on it whatever the rounding.
                const double outer = at(after, 1.5);
                double inner = 0;
                for (const qreal depth : {3.75, 4.25, 4.75})
                    inner = std::max(inner, std::abs(outer - at(after, depth)));
                return (outer < 0.15 || outer > 0.85) && inner > 0.7;
            },
            500);
    }

    struct Round
    {
        QStringList names;
        // Stops out of view, without a ring, or out of reading order.
        QStringList faults;
    };

    // Tabs from the current focus until it comes back round (or 40 stops),
    // checking each stop.
    Round tabRound(bool rightToLeft)
    {
        Round round;
        QStringList &names = round.names;
        QPointer<QQuickItem> previousItem;
        const QQuickItem *first = focused();
        for (int stop = 0; stop < 40; ++stop) {
            const QImage before = window()->grabWindow();
            press(Qt::Key_Tab);
            QQuickItem *item = focused();
            const QString name = SceneDriver::nameOf(item);
            if (!item || item == first || (!names.isEmpty() && name == names.first()))
                break;
            names << name;
            if (!inView(item, window()->size()))
                round.faults << name + QStringLiteral(": out of view");
            else if (!ringShown(item, before))
                round.faults << name + QStringLiteral(": no ring");
            const QRectF area = SceneDriver::sceneRect(item);
            // Reading order: down the screen; along a line, from the start
            // side. The navigation rail is a column of its own at the start.
            const bool rail = name.startsWith(QLatin1String("nav_"));
            if (previousItem && !rail && !SceneDriver::nameOf(previousItem).startsWith(QLatin1String("nav_"))) {
                const QRectF previous = SceneDriver::sceneRect(previousItem);
                const bool sameLine = area.top() < previous.bottom() - 4 && area.bottom() > previous.top() + 4;
                const bool inside = previous.adjusted(-1, -1, 1, 1).contains(area); // a button in a field
                // Towards the end side: along a line, or into the next column.
                const bool toEnd =
                    rightToLeft ? area.right() <= previous.left() + 1 : area.left() >= previous.right() - 1;
                const bool onward = inside || toEnd || (!sameLine && area.top() >= previous.top() - 1);
                if (!onward)
                    round.faults << name + QStringLiteral(": before the previous stop on screen");
            }
            previousItem = item;
        }
        return round;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_backend.startDemo(), qPrintable(m_backend.standardError()));
        AppConfig config;
        config.apiBaseUrl = m_backend.baseUrl();
        config.ipEchoUrl = m_backend.baseUrl();
        config.dataDir = m_dataDir.path();
        m_view = startAppView(config, {m_preferences, m_secureStore, nullptr});
        QVERIFY(m_view);
        m_context = m_view->app()->context();
        m_ui = std::make_unique<SceneDriver>(window(), m_context->router());
        window()->setMinimumSize(QSize(1, 1));
        window()->resize(1100, 750);
        QTRY_COMPARE(window()->width(), 1100);
        setVariant(QStringLiteral("light"), QStringLiteral("en"));
    }

    // The sign-in form from the keyboard: Tab through it, Enter signs in,
    // and the connection card has the focus afterwards.
    void signInFromTheKeyboard()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_ui->route(), QStringLiteral("/login"), 8000);
        QTRY_COMPARE(focusedName(), QStringLiteral("login_username"));
        QTest::qWait(600); // the form's entry
        typeText(m_backend.demoUser());
        const Round round = tabRound(false);
        QVERIFY2(round.faults.isEmpty(), qPrintable(round.faults.join(u'\n')));
        QCOMPARE(round.names.mid(0, 3),
                 (QStringList{QStringLiteral("login_password"), QStringLiteral("login_password_visibility"),
                              QStringLiteral("login_submit")}));
        // The eye's tooltip says what pressing it does, in both states.
        while (focusedName() != QLatin1String("login_password_visibility"))
            press(Qt::Key_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(shownText(QStringLiteral("Show password")), 3000);
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(shownText(QStringLiteral("Hide password")), 3000);
        QVERIFY(!shownText(QStringLiteral("Show password")));
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(shownText(QStringLiteral("Show password")), 3000);
        // And with the mouse over it.
        QVERIFY(m_ui->click(QStringLiteral("login_password_visibility")));
        QTRY_VERIFY_WITH_TIMEOUT(shownText(QStringLiteral("Hide password")), 3000);
        QVERIFY(!shownText(QStringLiteral("Show password")));
        QVERIFY(m_ui->click(QStringLiteral("login_password_visibility")));
        QTRY_VERIFY_WITH_TIMEOUT(shownText(QStringLiteral("Show password")), 3000);
        m_ui->shown(QStringLiteral("login_password_visibility"))->forceActiveFocus(Qt::TabFocusReason);

        // A wrong password: the message opens below the form, which stays put.
        while (focusedName() != QLatin1String("login_password"))
            press(Qt::Key_Tab);
        const QRectF fieldBefore = m_ui->rect(QStringLiteral("login_username"));
        typeText(QStringLiteral("wrong"));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_ui->visible(QStringLiteral("login_error")), 8000);
        QTest::qWait(100);
        QCOMPARE(m_ui->rect(QStringLiteral("login_username")).top(), fieldBefore.top());
        QTRY_VERIFY(m_ui->property(QStringLiteral("login_password"), QStringLiteral("enabled")).toBool());
        m_ui->shown(QStringLiteral("login_password"))->forceActiveFocus(Qt::TabFocusReason);
        for (int i = 0; i < 5; ++i)
            press(Qt::Key_Backspace);
        typeText(m_backend.demoPassword());
        press(Qt::Key_Return);
        QVERIFY(waitForPage(QStringLiteral("/vpn")));
        QTRY_VERIFY_WITH_TIMEOUT(focused()
                                     && SceneDriver::shown(m_ui->shown(QStringLiteral("vpn_status_card")),
                                                           QStringLiteral("vpn_status_card")),
                                 3000);
        bool onCard = false;
        for (QQuickItem *item = focused(); item; item = item->parentItem())
            onCard = onCard || item->objectName() == QLatin1String("vpn_status_card");
        QVERIFY2(onCard, qPrintable(focusedName()));
    }

    // Every control of settings, account and help by Tab, in order, in view
    // and ringed; mirrored in Arabic.
    void tabVisitsEveryControl_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        QTest::newRow("light, English") << QStringLiteral("light") << QStringLiteral("en");
        QTest::newRow("dark, Arabic") << QStringLiteral("dark") << QStringLiteral("ar");
    }

    void tabVisitsEveryControl()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        const bool rightToLeft = language == QLatin1String("ar");
        setVariant(theme, language);
        Router *router = m_context->router();
        router->goBranch(1);
        QVERIFY(waitForPage(QStringLiteral("/account")));
        QVERIFY(m_ui->click(QStringLiteral("account_settings_button")));
        QVERIFY(waitForPage(QStringLiteral("/settings")));

        const Round settings = tabRound(rightToLeft);
        QVERIFY2(settings.faults.isEmpty(), qPrintable(settings.faults.join(u'\n')));
        QCOMPARE(settings.names,
                 (QStringList{QStringLiteral("settings_back"), QStringLiteral("settings_theme"),
                              QStringLiteral("settings_language"), QStringLiteral("settings_auto_connect"),
                              QStringLiteral("settings_notifications"), QStringLiteral("settings_version"),
                              QStringLiteral("settings_terms"), QStringLiteral("settings_privacy"),
                              QStringLiteral("settings_help"), QStringLiteral("settings_logout")}));
        // The back button sits at the start side.
        const bool backAtLeft =
            SceneDriver::sceneRect(m_ui->shown(QStringLiteral("settings_back"))).center().x() < window()->width() / 2;
        QCOMPARE(backAtLeft, !rightToLeft);
    }

    // Enter and Space press the focused control, in dialogs too; Escape
    // closes a dialog and leaves a page, Alt+Left leaves a page; the control
    // that opened a dialog or a page has the focus again afterwards.
    void keysActAndTheFocusComesBack()
    {
        setVariant(QStringLiteral("light"), QStringLiteral("en"));
        QCOMPARE(m_ui->route(), QStringLiteral("/settings"));
        const auto focusOn = [this](const char *id) {
            m_ui->shown(QString::fromLatin1(id))->forceActiveFocus(Qt::TabFocusReason);
        };

        focusOn("settings_theme");
        press(Qt::Key_Return);
        QTRY_COMPARE(focusedName(), QStringLiteral("theme_option_light")); // the current choice
        press(Qt::Key_Escape);
        QTRY_VERIFY(!m_ui->visible(QStringLiteral("theme_option_light")));
        QTRY_COMPARE(focusedName(), QStringLiteral("settings_theme"));

        focusOn("settings_logout");
        press(Qt::Key_Space);
        QTRY_COMPARE(focusedName(), QStringLiteral("logout_cancel"));
        press(Qt::Key_Return);
        QTRY_VERIFY(!m_ui->visible(QStringLiteral("logout_cancel")));
        QTRY_COMPARE(focusedName(), QStringLiteral("settings_logout"));
        QCOMPARE(m_ui->route(), QStringLiteral("/settings")); // still signed in

        focusOn("settings_help");
        press(Qt::Key_Return);
        QVERIFY(waitForPage(QStringLiteral("/help")));
        press(Qt::Key_Left, Qt::AltModifier);
        QVERIFY(waitForPage(QStringLiteral("/settings")));
        QTRY_COMPARE(focusedName(), QStringLiteral("settings_help"));

        press(Qt::Key_Escape);
        QVERIFY(waitForPage(QStringLiteral("/account")));
        QTRY_COMPARE(focusedName(), QStringLiteral("account_settings_button"));
    }

    // The account and help screens: every control by Tab, ringed and in
    // view; Enter opens help, Escape comes back to the card that opened it.
    void accountAndHelpByTab()
    {
        QCOMPARE(m_ui->route(), QStringLiteral("/account"));
        const Round account = tabRound(false);
        QVERIFY2(account.faults.isEmpty(), qPrintable(account.faults.join(u'\n')));
        for (const char *id : {"account_help", "nav_vpn", "nav_account"})
            QVERIFY2(account.names.contains(QString::fromLatin1(id)), qPrintable(account.names.join(u' ')));

        while (focusedName() != QLatin1String("account_help"))
            press(Qt::Key_Tab);
        press(Qt::Key_Return);
        QVERIFY(waitForPage(QStringLiteral("/help")));
        const Round help = tabRound(false);
        QVERIFY2(help.faults.isEmpty(), qPrintable(help.faults.join(u'\n')));
        QCOMPARE(help.names,
                 (QStringList{QStringLiteral("help_back"), QStringLiteral("help_support_url_open"),
                              QStringLiteral("help_support_url_copy"), QStringLiteral("help_support_email_open"),
                              QStringLiteral("help_support_email_copy")}));
        press(Qt::Key_Escape);
        QVERIFY(waitForPage(QStringLiteral("/account")));
        QTRY_COMPARE(focusedName(), QStringLiteral("account_help"));
    }

    // The server list is one stop for Tab; the arrows, Home, End and the
    // page keys move its current row, which is ringed and kept in view;
    // Enter connects to it; a typed letter goes on in the search field.
    void serverListFromTheKeyboard()
    {
        setVariant(QStringLiteral("light"), QStringLiteral("en"));
        m_context->router()->goBranch(0);
        QVERIFY(waitForPage(QStringLiteral("/vpn")));
        QQuickItem *card = m_ui->shown(QStringLiteral("vpn_tv_connect_button"));
        QVERIFY(card);
        card->forceActiveFocus(Qt::TabFocusReason);
        const Round round = tabRound(false);
        QVERIFY2(round.faults.isEmpty(), qPrintable(round.faults.join(u'\n')));
        QCOMPARE(round.names.mid(0, 4),
                 (QStringList{QStringLiteral("vpn_auto_connect"), QStringLiteral("vpn_launch_on_startup"),
                              QStringLiteral("vpn_search_field"), QStringLiteral("vpn_region_all")}));
        // One stop for the whole list: its current row's tile.
        QVERIFY2(round.names.count(QStringLiteral("vpn_server_tile_card")) == 1, qPrintable(round.names.join(u' ')));
        QVERIFY(round.names.contains(QStringLiteral("nav_account")));

        while (focusedName() != QLatin1String("vpn_server_tile_card"))
            press(Qt::Key_Tab);
        QQuickItem *list = m_ui->shown(QStringLiteral("vpn_server_list"));
        QVERIFY(list);
        const auto current = [list] { return list->property("currentItem").value<QQuickItem *>(); };
        const auto currentIsShownAndRinged = [&] {
            QQuickItem *row = current();
            QVERIFY(row && row->objectName().startsWith(QLatin1String("vpn_server_")));
            QVERIFY2(inView(row, window()->size()), qPrintable(row->objectName()));
            QQuickItem *ring = SceneDriver::shown(row, QStringLiteral("focus_ring"));
            QVERIFY2(ring, qPrintable(row->objectName() + QStringLiteral(" has no ring")));
            // The focus is on the current row (what a screen reader follows).
            QVERIFY(focused() && row->isAncestorOf(focused()));
        };
        currentIsShownAndRinged();
        const QString first = current()->objectName();
        press(Qt::Key_Down);
        QVERIFY(current()->objectName() != first);
        currentIsShownAndRinged();
        press(Qt::Key_End);
        const QString last = current()->objectName();
        currentIsShownAndRinged();
        press(Qt::Key_Down); // nothing below the last row
        QCOMPARE(current()->objectName(), last);
        press(Qt::Key_PageUp);
        QVERIFY(current()->objectName() != last);
        currentIsShownAndRinged();
        press(Qt::Key_Home);
        QCOMPARE(current()->objectName(), first);
        currentIsShownAndRinged();

        // A letter goes on in the search field.
        press(Qt::Key_T);
        QCOMPARE(focusedName(), QStringLiteral("vpn_search_field"));
        QCOMPARE(m_ui->text(QStringLiteral("vpn_search_field")), QStringLiteral("t"));
        press(Qt::Key_Backspace);
        QTRY_COMPARE(m_ui->text(QStringLiteral("vpn_search_field")), QString());

        // Enter connects to the current row (this scene has no tunnel: the
        // attempt is made and fails, which is what the key is for).
        while (focusedName() != QLatin1String("vpn_server_tile_card"))
            press(Qt::Key_Tab);
        QVERIFY(!m_ui->visible(QStringLiteral("vpn_connect_error")));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_ui->visible(QStringLiteral("vpn_connect_error")), 10000);
    }
};

QTEST_MAIN(TestKeyboardScene)
#include "tst_keyboardscene.moc"
