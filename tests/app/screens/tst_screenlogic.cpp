#include "core/l10n/applocalizations.h"
#include "core/platform/localauthenticator.h"
#include "core/update/updateprompt.h"
#include "core/update/updateservice.h"
#include "fakeurllauncher.h"
#include "loopbackhttpserver.h"
#include "memorystores.h"
#include "providers/externallinks.h"
#include "screens/accountformat.h"
#include "screens/settingsscreenstate.h"
#include "screens/tventryfocus.h"
#include "services/biometricservice.h"

#include <QCoroTask>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace Corvane;

namespace {

class ScriptedAuthenticator : public LocalAuthenticator
{
public:
    bool available = true;
    bool answer = true;
    int prompts = 0;

    QCoro::Task<bool> canCheckBiometrics() override { co_return available; }
    QCoro::Task<bool> isDeviceSupported() override { co_return available; }
    QCoro::Task<bool> authenticate(QString) override
    {
        ++prompts;
        co_return answer;
    }
};

} // namespace

// What the settings, account and help screens decide, and every text they
// show, in English and Arabic.
class TestScreenLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Waits that end because their object went (a request, a dialog) resume
    // on the next pass of the event loop; let them, before the next test.
    void cleanup() { QTest::qWait(1); }

    void initTestCase()
    {
        // Dates are shown in local time; the table's times are noon UTC.
        qputenv("TZ", "UTC");
    }

    void formatDate_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");

        QTest::newRow("english") << "en"
                                 << "Dec 31, 2035";
        QTest::newRow("english locale name") << "en_GB"
                                             << "Dec 31, 2035";
        QTest::newRow("arabic") << "ar"
                                << "٣١ ديسمبر ٢٠٣٥";
        QTest::newRow("no date data") << "zz"
                                      << "2035-12-31";
    }

    void formatDate()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        const QDateTime time(QDate(2035, 12, 31), QTime(12, 0), QTimeZone::utc());
        QCOMPARE(AccountFormat::formatDate(time, language), expected);
        QCOMPARE(AccountFormat::formatDate(QDateTime(), language), QString());
    }

    void statusTextsAndInitial()
    {
        const QList<std::tuple<QString, QString, QString>> table{
            {"active", "statusActive", ""},
            {"suspended", "statusSuspended", "accountSuspendedMessage"},
            {"expired", "statusExpired", "accountExpiredMessage"},
            {"unknown", "statusUnknown", "accountInactiveMessage"},
            {"", "statusUnknown", "accountInactiveMessage"},
        };
        for (const auto &[status, chip, message] : table) {
            QCOMPARE(AccountFormat::statusKey(status), chip);
            QCOMPARE(AccountFormat::blockedMessageKey(status), message);
        }
        QCOMPARE(AccountFormat::initial(QStringLiteral("demo")), QStringLiteral("D"));
        QCOMPARE(AccountFormat::initial(QString()), QStringLiteral("?"));
        QCOMPARE(AccountFormat::initial(QStringLiteral("élan")), QStringLiteral("É"));
    }

    void contactsOpenOnlyHttpsAndMail()
    {
        FakeUrlLauncher launcher;
        ExternalLinks links(&launcher);
        QVERIFY(links.open(QStringLiteral(" https://127.0.0.1/support ")));
        QVERIFY(links.open(ExternalLinks::mailtoOf(QStringLiteral(" help@corvane.test "))));
        QVERIFY(!links.open(QStringLiteral("http://127.0.0.1/support")));
        QVERIFY(!links.open(QStringLiteral("file:///etc/passwd")));
        QVERIFY(!links.open(QStringLiteral("javascript:alert(1)")));
        QCOMPARE(launcher.opened,
                 (QList<QUrl>{QUrl(QStringLiteral("https://127.0.0.1/support")),
                              QUrl(QStringLiteral("mailto:help@corvane.test"))}));
        launcher.opens = false;
        QVERIFY(!links.open(QStringLiteral("https://127.0.0.1/support")));
        launcher.throws = true;
        QVERIFY(!links.open(QStringLiteral("https://127.0.0.1/support")));
        QVERIFY(!ExternalLinks(nullptr).open(QStringLiteral("https://127.0.0.1/support")));
        links.copy(QStringLiteral("help@corvane.test"));
        QCOMPARE(launcher.copied, QStringList{QStringLiteral("help@corvane.test")});
    }

    void biometricLock()
    {
        ScriptedAuthenticator authenticator;
        MemoryPreferencesStore preferences;
        BiometricService biometrics(&authenticator, &preferences);
        SettingsScreenState screen;
        screen.setProperty("biometrics", QVariant::fromValue(&biometrics));
        QCoro::waitFor(screen.runLoadBiometricState());
        QVERIFY(screen.biometricsAvailable());
        QVERIFY(!screen.biometricLockOn());

        // A refused authentication leaves the lock off.
        authenticator.answer = false;
        QCoro::waitFor(screen.runSetBiometricLock(true));
        QVERIFY(!screen.biometricLockOn());
        QVERIFY(!biometrics.isEnabled());

        authenticator.answer = true;
        QCoro::waitFor(screen.runSetBiometricLock(true));
        QVERIFY(screen.biometricLockOn());
        QVERIFY(biometrics.isEnabled());
        QCOMPARE(authenticator.prompts, 2);

        // Turning it off needs no authentication.
        QCoro::waitFor(screen.runSetBiometricLock(false));
        QVERIFY(!biometrics.isEnabled());
        QCOMPARE(authenticator.prompts, 2);

        // Unavailable: the switch cannot change anything.
        authenticator.available = false;
        QCoro::waitFor(screen.runLoadBiometricState());
        QVERIFY(!screen.biometricsAvailable());
        QCoro::waitFor(screen.runSetBiometricLock(true));
        QVERIFY(!biometrics.isEnabled());
        QCOMPARE(authenticator.prompts, 2);
    }

    void updateCheckFromSettings()
    {
        LoopbackHttpServer server;
        QJsonObject answer{{QStringLiteral("latest_build"), 1}, {QStringLiteral("url"), QStringLiteral("https://h/x")}};
        server.setHandler([&](const HttpRequest &) { return HttpAnswer::hold(); });
        QVERIFY(server.listen());
        MemoryPreferencesStore preferences;
        UpdateService service({server.baseUrl(), QStringLiteral("linux"),
                               [] {
                                   return AppVersion{QStringLiteral("1.0.0"), 1};
                               }},
                              &preferences);
        UpdatePrompt prompt(&service, nullptr);
        SettingsScreenState screen;
        screen.setProperty("updates", QVariant::fromValue(&service));
        screen.setProperty("prompt", QVariant::fromValue(&prompt));
        QSignalSpy results(&screen, &SettingsScreenState::updateCheckResult);

        screen.checkForUpdates();
        QVERIFY(screen.checkingForUpdates());
        screen.checkForUpdates(); // a second tap while checking does nothing
        QTRY_COMPARE(server.heldCount(), 1);
        server.answerHeld(HttpAnswer::json(200, answer));
        QTRY_COMPARE(results.size(), 1);
        QCOMPARE(results.first().first().toString(), QStringLiteral("upToDate"));
        QVERIFY(!screen.checkingForUpdates());
        QCOMPARE(server.requests().size(), 1);

        // Failed, then a newer build: the prompt shows instead of a message.
        server.setHandler([](const HttpRequest &) { return HttpAnswer::json(500, {}); });
        screen.checkForUpdates();
        QTRY_COMPARE(results.size(), 2);
        QCOMPARE(results.last().first().toString(), QStringLiteral("updateCheckFailed"));
        answer.insert(QStringLiteral("latest_build"), 2);
        server.setHandler([&](const HttpRequest &) { return HttpAnswer::json(200, answer); });
        screen.checkForUpdates();
        QTRY_VERIFY(prompt.dialog());
        QCOMPARE(results.size(), 2);
    }

    void entryFocusIsKeptForTheItemThatRegistered()
    {
        TvEntryFocus focus;
        QQuickItem first;
        QQuickItem second;
        focus.registerItem(&first);
        focus.registerItem(&second);
        focus.unregisterItem(&first); // not the registered one: kept
        QCOMPARE(focus.of(QStringLiteral("home")), &second);
        QCOMPARE(focus.of(QStringLiteral("settings")), nullptr);
        focus.unregisterItem(&second);
        QCOMPARE(focus.of(QStringLiteral("home")), nullptr);
    }

    // Every text of the settings, account, help and update screens and the
    // navigation, checked against this test's own list, not the code's.
    void everyScreenTextInEnglishAndArabic()
    {
        const QList<std::pair<QString, QString>> english{
            {"settings", "Settings"},
            {"appearance", "Appearance"},
            {"theme", "Theme"},
            {"light", "Light"},
            {"dark", "Dark"},
            {"system", "System"},
            {"language", "Language"},
            {"english", "English"},
            {"arabic", "Arabic"},
            {"connection", "Connection"},
            {"notifications", "Notifications"},
            {"security", "Security"},
            {"biometricLock", "Biometric Lock"},
            {"about", "About"},
            {"appVersion", "App version"},
            {"checkForUpdates", "Check for updates"},
            {"termsOfService", "Terms of Service"},
            {"privacyPolicy", "Privacy Policy"},
            {"help", "Help"},
            {"account", "Account"},
            {"logout", "Logout"},
            {"cancel", "Cancel"},
            {"back", "Back"},
            {"copy", "Copy"},
            {"copied", "Copied"},
            {"statusActive", "Active"},
            {"statusSuspended", "Suspended"},
            {"statusExpired", "Expired"},
            {"statusUnknown", "Unknown"},
            {"vpn", "VPN"},
            {"home", "Home"},
            {"updateLater", "Later"},
            {"upToDate", "You have the latest version."},
        };
        // Texts whose wording is longer: present and not the English one.
        const QStringList described{
            "notificationsAlertHint",
            "biometricSubtitle",
            "biometricNotAvailable",
            "checkingForUpdates",
            "comingSoon",
            "logoutConfirm",
            "accountStatus",
            "expires",
            "noExpiry",
            "memberSince",
            "accountSuspendedMessage",
            "accountExpiredMessage",
            "accountInactiveMessage",
            "helpSubtitle",
            "unableToLoadProfile",
            "supportWebsite",
            "emailSupport",
            "noSupportContacts",
            "updateCheckFailed",
            "updateAvailable",
            "updateVersionLine",
            "updateRequiredNote",
            "updateNow",
            "updateOpenAgain",
            "updateTryAgain",
            "updateBrowserOpened",
            "updateBrowserFailed",
            "updateManualHintDesktop",
            "authenticateToAccess",
        };
        const auto arabicLetters = [](const QString &text) {
            return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
        };
        const QString brand = QStringLiteral("Acme");
        for (const auto &[key, text] : english) {
            QCOMPARE(AppLocalizations::translate(key, QStringLiteral("en"), brand), text);
            const QString arabic = AppLocalizations::translate(key, QStringLiteral("ar"), brand);
            QVERIFY2(arabicLetters(arabic) || key == QLatin1String("vpn"), qPrintable(key));
        }
        for (const QString &key : described) {
            const QString text = AppLocalizations::translate(key, QStringLiteral("en"), brand);
            const QString arabic = AppLocalizations::translate(key, QStringLiteral("ar"), brand);
            QVERIFY2(!text.isEmpty() && text != key, qPrintable(key));
            QVERIFY2(arabicLetters(arabic) && arabic != text, qPrintable(key));
        }
        // The version line keeps its slots for the dialog to fill.
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
            const QString line = AppLocalizations::translate(QStringLiteral("updateVersionLine"), language, brand);
            QVERIFY(line.contains(QStringLiteral("{new}")) && line.contains(QStringLiteral("{current}")));
        }
    }
};

QTEST_MAIN(TestScreenLogic)
#include "tst_screenlogic.moc"
