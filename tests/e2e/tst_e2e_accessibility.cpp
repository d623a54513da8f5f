// What a screen reader finds in the real program: the app runs on an X
// server of its own (Xvfb) with the accessibility bus (at-spi) on the test's
// private session bus, and every screen and dialog is read over that bus the
// way a screen reader reads it. One run walks them all in English, then in
// Arabic.

#include "appsession.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

// Who to ask and what they answered: one screen's interactive items.
struct ScreenReading
{
    // Stays false when the walker fails or its answer cannot be parsed, which keeps "the app was
    // not reached" apart from "the screen has no items".
    bool found = false;
    // Objects with a role, name, group, states and actions; the checks below read these keys, and
    // a missing key counts as empty.
    QJsonArray interactive;
    QJsonArray texts;
};

// The state name must match exactly; an item without a "states" list has no state at all.
bool hasState(const QJsonObject &item, const char *state)
{
    return item.value(QStringLiteral("states")).toArray().contains(QString::fromLatin1(state));
}

QString describe(const QJsonObject &item)
{
    QStringList states;
    for (const QJsonValue &state : item.value(QStringLiteral("states")).toArray())
        states << state.toString();
    QStringList actions;
    for (const QJsonValue &action : item.value(QStringLiteral("actions")).toArray())
        actions << action.toString();
    // Gives for example: check box 'Theme' (in '') [enabled,focusable] {Press}. Passing the
    // strings to one arg() call fills the places in a single pass, so a "%1" inside an item's name
    // is left as it is.
    return QStringLiteral("%1 '%2' (in '%3') [%4] {%5}")
        .arg(item.value(QStringLiteral("role")).toString(), item.value(QStringLiteral("name")).toString(),
             item.value(QStringLiteral("group")).toString(), states.join(u','), actions.join(u','));
}

} // namespace

// Each screen goes through walk(): read() takes a snapshot over the bus, walk() applies the rules
// common to all screens, and an optional callback checks what is particular to that one. The
// QVERIFY macros return only from the function they stand in, so a failure inside a helper marks
// the test as failed but lets the caller go on; callers that must stop ask
// QTest::currentTestFailed().
class TestE2eAccessibility : public QObject
{
    Q_OBJECT

    QProcess m_busLauncher;
    // A member rather than a local of the test, so that cleanup() can still print the app's log
    // after a failure and cleanupTestCase() decides when the app ends.
    std::unique_ptr<AppSession> m_session;
    // "screen (language)" → interactive items, unnamed ones.
    QList<std::tuple<QString, int, int>> m_counts;

    // Starts a new walker process for each reading, so nothing carries over from the screen
    // before. CORVANE_SOURCE_DIR must name the source root, as the script is found from there.
    ScreenReading read()
    {
        QProcess walker;
        walker.start(QStringLiteral("/usr/bin/python3"),
                     {QDir(qEnvironmentVariable("CORVANE_SOURCE_DIR"))
                          .filePath(QStringLiteral("tests/e2e/accessibilitywalk.py")),
                      QStringLiteral("Corvane")});
        ScreenReading reading;
        // A walker that cannot start, runs past 30 s or exits with an error gives an empty
        // reading; one still running is killed when the QProcess goes out of scope.
        if (!walker.waitForFinished(30000) || walker.exitCode() != 0) {
            qWarning().noquote() << "walker:" << walker.readAllStandardError();
            return reading;
        }
        // Output that is not a JSON object yields an empty one here, so found turns out false
        // instead of the parse failing loudly.
        const QJsonObject answer = QJsonDocument::fromJson(walker.readAllStandardOutput()).object();
        reading.found = answer.value(QStringLiteral("found")).toBool();
        reading.interactive = answer.value(QStringLiteral("interactive")).toArray();
        reading.texts = answer.value(QStringLiteral("texts")).toArray();
        return reading;
    }

    // Every item a user operates has a role, a name, its states and an
    // action; `expect` checks what the screen itself must show.
    void walk(const QString &screen, const std::function<void(const QJsonArray &, const QJsonArray &)> &expect = {})
    {
        // The common checks and the callback share this one snapshot, so they judge the same
        // moment of the screen.
        const ScreenReading reading = read();
        QVERIFY2(reading.found, qPrintable(screen + QStringLiteral(": the app is not on the accessibility bus")));
        // Faults are collected rather than failing at the first, so one run names every faulty
        // item of the screen.
        QStringList faults;
        QStringList all;
        int unnamed = 0;
        for (const QJsonValue &value : reading.interactive) {
            const QJsonObject item = value.toObject();
            all << describe(item);
            const QString role = item.value(QStringLiteral("role")).toString();
            if (heard(item).isEmpty()) {
                ++unnamed;
                faults << QStringLiteral("unnamed: ") + describe(item);
            }
            // All three must hold: states of just "focused" are a fault, while "sensitive" with
            // "focused" is not.
            if (!hasState(item, "enabled") && !hasState(item, "sensitive") && hasState(item, "focused"))
                faults << QStringLiteral("focused while disabled: ") + describe(item);
            // Besides taking the focus, a control does something.
            const bool editable = role.contains(QLatin1String("text")) || role == QLatin1String("entry");
            const QJsonArray actions = item.value(QStringLiteral("actions")).toArray();
            // An empty list gives false, so a control with no actions is a fault just like one
            // offering only "SetFocus"; "SetFocus" with "Press" passes.
            const bool acts = std::any_of(actions.begin(), actions.end(), [](const QJsonValue &action) {
                return action.toString() != QLatin1String("SetFocus");
            });
            if (!editable && !acts)
                faults << QStringLiteral("no action: ") + describe(item);
        }
        // Recorded before the checks that can return, so the closing summary also lists a screen
        // that fails them.
        m_counts.append({screen, int(reading.interactive.size()), unnamed});
        qInfo().noquote() << "accessibility:" << screen << reading.interactive.size() << "interactive," << unnamed
                          << "unnamed";
        // Without this an empty screen would pass, since no items means no faults.
        QVERIFY2(!reading.interactive.isEmpty(), qPrintable(screen + QStringLiteral(": nothing to operate")));
        // Has to come before the QVERIFY2 below, which leaves the function when there are faults.
        if (!faults.isEmpty())
            qInfo().noquote() << screen << "items:\n  " << all.join(QStringLiteral("\n  "));
        QVERIFY2(faults.isEmpty(), qPrintable(screen + QStringLiteral(":\n  ") + faults.join(QStringLiteral("\n  "))));
        if (expect) {
            // A failed check in the callback returns only from the callback, so the test's state
            // is asked afterwards to decide whether to print the items.
            expect(reading.interactive, reading.texts);
            if (QTest::currentTestFailed())
                qInfo().noquote() << screen << "items:\n  " << all.join(QStringLiteral("\n  "));
        }
    }

    // What a screen reader says an item is: its name; Qt Quick names no
    // masked field whatever it is told, so such a field goes by the name of
    // the group around it, which is read out as the focus enters it.
    static QString heard(const QJsonObject &item)
    {
        // A name of blanks counts as none. A "password text" item with an empty name in the group
        // "Password" is heard as "Password"; a nameless button in the same group stays nameless
        // and is reported by walk().
        const QString name = item.value(QStringLiteral("name")).toString().trimmed();
        if (!name.isEmpty() || item.value(QStringLiteral("role")).toString() != QLatin1String("password text"))
            return name;
        return item.value(QStringLiteral("group")).toString().trimmed();
    }

    // Returns the first match, so of two items with the same name only the earlier one is checked;
    // an empty object means there was none.
    static QJsonObject named(const QJsonArray &items, const QString &name)
    {
        for (const QJsonValue &value : items) {
            if (heard(value.toObject()) == name)
                return value.toObject();
        }
        return {};
    }

    // Checks one item by the name a screen reader would say. States must be present, or absent
    // when written with a leading "!"; an empty role leaves the role unchecked.
    static void expectItem(const QJsonArray &items, const QString &name, const QStringList &states = {},
                           const QString &role = {})
    {
        const QJsonObject item = named(items, name);
        QVERIFY2(!item.isEmpty(), qPrintable(QStringLiteral("no item named ") + name));
        if (!role.isEmpty())
            QVERIFY2(item.value(QStringLiteral("role")).toString() == role, qPrintable(describe(item)));
        for (const QString &state : states) {
            // For "!checked", wanted is false and bare is "checked", so the check passes only if
            // the item lacks that state.
            const bool wanted = !state.startsWith(u'!');
            const QByteArray bare = (wanted ? state : state.mid(1)).toLatin1();
            QVERIFY2(hasState(item, bare.constData()) == wanted,
                     qPrintable(state + QStringLiteral(": ") + describe(item)));
        }
    }

    // Looks through the texts, not the interactive items, because the dialog itself is reported
    // there with its title as its name.
    static void expectDialog(const QJsonArray &texts, const QString &name)
    {
        for (const QJsonValue &value : texts) {
            const QJsonObject text = value.toObject();
            if (text.value(QStringLiteral("role")).toString() == QLatin1String("dialog")
                && text.value(QStringLiteral("name")).toString() == name)
                return;
        }
        QFAIL(qPrintable(QStringLiteral("no dialog named ") + name));
    }

    // Stops at the first step that fails and returns false, so the button is not clicked before it
    // is visible.
    bool open(const QString &button, const QString &route)
    {
        AppSession &app = *m_session;
        return app.waitForVisible(button) && app.click(button) && app.waitForPage(route);
    }

    // `inside` is the id of an item within the dialog; its becoming visible is the sign that the
    // dialog has opened.
    bool openDialog(const QString &button, const QString &inside)
    {
        AppSession &app = *m_session;
        if (!app.waitForVisible(button) || !app.click(button) || !app.waitForVisible(inside))
            return false;
        AppSession::pause(300); // the dialog's entry
        return true;
    }

    bool closeDialog(const QString &inside)
    {
        AppSession &app = *m_session;
        // Waits for the dialog's item to disappear, so the next click or reading does not meet a
        // dialog that is still closing.
        return app.key(QStringLiteral("Escape"))
            && app.waitFor(inside, [](const ItemState &state) { return !state.visible; });
    }

    // Settings and what it opens, the account and help screens, the VPN
    // screen idle and connected; ends on the VPN screen.
    void walkSignedInScreens(bool arabic)
    {
        // Expects a signed-in app on the VPN screen with no connection, and leaves it on
        // /settings, where the caller goes on with the language or log-out row.
        AppSession &app = *m_session;
        const QString language = arabic ? QStringLiteral(" (ar)") : QStringLiteral(" (en)");
        // Only the texts differ between the two passes; item ids and routes are the same in both
        // languages.
        const auto tr = [arabic](const char *english, const char *arabicText) {
            return arabic ? QString::fromUtf8(arabicText) : QString::fromUtf8(english);
        };

        const QString idle = tr("Not connected", "غير متصل");
        // Waits for the card to settle before reading, so the walk does not catch the screen
        // halfway through a change.
        QVERIFY(app.waitForCardText(idle));
        walk(QStringLiteral("vpn disconnected") + language, [&](const QJsonArray &items, const QJsonArray &) {
            expectItem(items, tr("Auto-connect", "الاتصال التلقائي"), {}, QStringLiteral("check box"));
        });
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForCardText(tr("Connected", "متصل"), 30000));
        walk(QStringLiteral("vpn connected") + language, [&](const QJsonArray &items, const QJsonArray &) {
            // Counts over all interactive items, so no marked row and two marked rows both fail.
            int selected = 0;
            for (const QJsonValue &item : items)
                selected += hasState(item.toObject(), "selected") ? 1 : 0;
            QVERIFY2(selected == 1, "the connected server's row is the one selected item");
        });
        // Disconnects again, as the second pass starts by waiting for the idle text.
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForCardText(idle));

        QVERIFY(open(QStringLiteral("nav_account"), QStringLiteral("/account")));
        QVERIFY(app.waitForVisible(QStringLiteral("account_status")));
        walk(QStringLiteral("account") + language);

        QVERIFY(open(QStringLiteral("account_settings_button"), QStringLiteral("/settings")));
        walk(QStringLiteral("settings") + language, [&](const QJsonArray &items, const QJsonArray &) {
            expectItem(items, tr("Auto-connect", "الاتصال التلقائي"), {QStringLiteral("focusable")});
            expectItem(items, tr("Theme", "السمة"), {QStringLiteral("focusable")});
        });

        QVERIFY(openDialog(QStringLiteral("settings_theme"), QStringLiteral("theme_option_light")));
        // The dialog has the same name as the settings row that opens it, so it is searched by
        // role among the texts; the row alone would not satisfy this.
        walk(QStringLiteral("theme dialog") + language,
             [&](const QJsonArray &, const QJsonArray &texts) { expectDialog(texts, tr("Theme", "السمة")); });
        QVERIFY(closeDialog(QStringLiteral("theme_option_light")));

        QVERIFY(openDialog(QStringLiteral("settings_logout"), QStringLiteral("logout_cancel")));
        walk(QStringLiteral("log-out dialog") + language,
             [&](const QJsonArray &, const QJsonArray &texts) { expectDialog(texts, tr("Logout", "تسجيل الخروج")); });
        QVERIFY(closeDialog(QStringLiteral("logout_cancel")));

        QVERIFY(openDialog(QStringLiteral("settings_version"), QStringLiteral("update_now")));
        walk(QStringLiteral("update dialog") + language, [&](const QJsonArray &, const QJsonArray &texts) {
            expectDialog(texts, tr("Update available", "يتوفر تحديث"));
        });
        // Left through its own button instead of Escape, hence the separate wait for it to go
        // before the help row is clicked.
        QVERIFY(app.click(QStringLiteral("update_later")));
        QVERIFY(app.waitFor(QStringLiteral("update_now"), [](const ItemState &state) { return !state.visible; }));

        QVERIFY(open(QStringLiteral("settings_help"), QStringLiteral("/help")));
        walk(QStringLiteral("help") + language);
        QVERIFY(app.click(QStringLiteral("help_back")));
        QVERIFY(app.waitForPage(QStringLiteral("/settings")));
    }

private slots:
    void initTestCase()
    {
        // A failure in initTestCase() makes Qt Test skip the test functions, so a missing
        // requirement shows up here and not as an unreadable screen.
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "run inside dbus-run-session");
        QVERIFY2(QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/pyatspi/__init__.py")),
                 "needs python3-pyatspi");
        // The accessibility bus, announced on the session bus as a desktop session does.
        m_busLauncher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                            {QStringLiteral("--launch-immediately")});
        QVERIFY(m_busLauncher.waitForStarted());
        // Kept outside the lambda so that one process object serves all the attempts.
        QProcess probe;
        // A started launcher process does not yet mean that the bus can be reached, so its address
        // is asked for until dbus-send succeeds or 10 s have passed.
        QVERIFY(QTest::qWaitFor(
            [&] {
                probe.start(QStringLiteral("dbus-send"),
                            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                             QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                             QStringLiteral("org.a11y.Bus.GetAddress")});
                return probe.waitForFinished(3000) && probe.exitCode() == 0;
            },
            10000));
    }

    void cleanupTestCase()
    {
        // The app goes first, so it does not lose the accessibility bus while it is still running.
        // This also holds after a failed initTestCase(), when there is no session and reset() does
        // nothing.
        m_session.reset();
        if (m_busLauncher.state() != QProcess::NotRunning) {
            m_busLauncher.terminate();
            m_busLauncher.waitForFinished(3000);
        }
        qInfo().noquote() << "accessibility summary (screen: interactive items, unnamed):";
        for (const auto &[screen, count, unnamed] : m_counts)
            qInfo().noquote() << QStringLiteral("  %1: %2, %3").arg(screen).arg(count).arg(unnamed);
    }

    void cleanup()
    {
        // Runs after the test function while the session still exists; the null check covers a
        // failure before one was made.
        if (QTest::currentTestFailed() && m_session)
            qInfo().noquote() << "app log:\n" << m_session->appLog();
    }

    // Every screen and dialog, in English, then in Arabic.
    void everyScreenIsReadable()
    {
        m_session = std::make_unique<AppSession>(QStringLiteral("accessibility"));
        AppSession &app = *m_session;
        // Gives the app the same session bus on which initTestCase() started the launcher; on
        // another bus the walker would not find it.
        app.setAppEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                              qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        app.setDisplayServer(DisplayServer::Kind::X11);
        // Makes Qt switch on its accessibility bridge even though no screen reader has announced
        // itself. Like the other settings, it must be in place before start() launches the app.
        app.setAppEnvironment(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        QVERIFY(app.start({QStringLiteral("--offer-update"), QStringLiteral("optional")}));

        // The update is offered over the sign-in page at start.
        QVERIFY(app.waitForVisible(QStringLiteral("update_later"), 30000));
        QVERIFY(app.click(QStringLiteral("update_later")));
        QVERIFY(app.waitForPage(QStringLiteral("/login"), 30000));
        // The login page lies under the offer, so the reading waits until the dialog is gone and
        // cannot pick up its buttons.
        QVERIFY(app.waitFor(QStringLiteral("update_later"), [](const ItemState &state) { return !state.visible; }));
        // The role is given as well, so the check finds the masked field itself; heard() lets it
        // match by its group's name.
        walk(QStringLiteral("login (en)"), [](const QJsonArray &items, const QJsonArray &) {
            expectItem(items, QStringLiteral("Password"), {QStringLiteral("focusable")},
                       QStringLiteral("password text"));
        });
        QVERIFY(app.signIn(app.backend().demoUser(), app.backend().demoPassword()));
        QVERIFY(app.waitForPage(QStringLiteral("/vpn")));
        walkSignedInScreens(false);
        // Needed because a failure in the helper returns only from the helper; the steps below
        // rely on its having reached the settings page.
        if (QTest::currentTestFailed())
            return;

        QVERIFY(openDialog(QStringLiteral("settings_language"), QStringLiteral("language_option_ar")));
        walk(QStringLiteral("language dialog (en)"), [](const QJsonArray &items, const QJsonArray &texts) {
            expectDialog(texts, QStringLiteral("Language"));
            // The pair shows that the current language, and not merely some option, is marked as
            // chosen.
            expectItem(items, QStringLiteral("English"), {QStringLiteral("checked")});
            expectItem(items, QStringLiteral("Arabic"), {QStringLiteral("!checked")});
        });
        QVERIFY(app.click(QStringLiteral("language_option_ar")));
        // The theme row turning Arabic is the sign that the switch has taken effect; going on
        // sooner could read a screen still in English.
        QVERIFY(app.waitForText(QStringLiteral("settings_theme"), QString::fromUtf8("السمة")));
        QVERIFY(openDialog(QStringLiteral("settings_language"), QStringLiteral("language_option_ar")));
        // Has no callback, so only the rules common to all screens apply here.
        walk(QStringLiteral("language dialog (ar)"));
        QVERIFY(closeDialog(QStringLiteral("language_option_ar")));
        // Goes back from settings through the account page to the VPN screen, where the second
        // pass has to begin.
        QVERIFY(app.click(QStringLiteral("settings_back")));
        QVERIFY(app.waitForPage(QStringLiteral("/account")));
        QVERIFY(open(QStringLiteral("nav_vpn"), QStringLiteral("/vpn")));

        walkSignedInScreens(true);
        if (QTest::currentTestFailed())
            return;

        // The walks only opened this dialog and cancelled it; this time the log-out is confirmed,
        // to reach the login page in Arabic.
        QVERIFY(openDialog(QStringLiteral("settings_logout"), QStringLiteral("logout_confirm")));
        QVERIFY(app.click(QStringLiteral("logout_confirm")));
        QVERIFY(app.waitForPage(QStringLiteral("/login")));
        walk(QStringLiteral("login (ar)"));
    }
};

// The test process itself needs no display, as the app runs on its own X server, so a plain core
// application is enough.
QTEST_GUILESS_MAIN(TestE2eAccessibility)
#include "tst_e2e_accessibility.moc"
