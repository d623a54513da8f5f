#include "memorystores.h"
#include "core/platform/preferencekeys.h"
#include "providers/settingsnotifier.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

#include <chrono>

using namespace Corvane;

using namespace std::chrono_literals;

namespace {

// Keeps every write in order, so a test sees writes of unchanged values too.
class RecordingPreferencesStore : public MemoryPreferencesStore
{
public:
    std::optional<QString> setString(const QString &key, const QString &value) override
    {
        writes.append({key, value});
        return MemoryPreferencesStore::setString(key, value);
    }
    std::optional<QString> setBool(const QString &key, bool value) override
    {
        writes.append({key, value});
        return MemoryPreferencesStore::setBool(key, value);
    }

    QList<std::pair<QString, QVariant>> writes;
};

} // namespace

// Readable failures for QCOMPARE.
char *toString(const AppSettings &settings)
{
    return QTest::toString(settings.toString());
}

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyStoreGivesTheDefaults()
    {
        RecordingPreferencesStore store;
        SettingsNotifier notifier(&store);
        QCoro::waitFor(notifier.init());
        const AppSettings expected(ThemeMode::system, QStringLiteral("en"), true, true, false, false);
        QCOMPARE(notifier.state(), expected);
        QCOMPARE(notifier.state(), AppSettings());
        QCOMPARE(notifier.themeModeName(), QStringLiteral("system"));
        QCOMPARE(notifier.locale(), QStringLiteral("en"));
        QVERIFY(notifier.notificationsEnabled());
        QVERIFY(notifier.vibrationEnabled());
        QVERIFY(!notifier.vpnAutoConnect());
        QVERIFY(!notifier.vpnKillSwitch());
        // Loading only reads.
        QVERIFY(store.writes.isEmpty());
    }

    void loadsStoredValues_data()
    {
        QTest::addColumn<QString>("storedTheme");
        QTest::addColumn<QString>("storedLocale");
        QTest::addColumn<bool>("flags");
        QTest::addColumn<AppSettings>("expected");

        QTest::newRow("light") << "light"
                               << "ar" << true
                               << AppSettings(ThemeMode::light, QStringLiteral("ar"), false, false, true, true);
        QTest::newRow("dark") << "dark"
                              << "en" << false
                              << AppSettings(ThemeMode::dark, QStringLiteral("en"), true, true, false, false);
        QTest::newRow("unknown theme") << "Dark"
                                       << "en" << false << AppSettings();
        QTest::newRow("deprecated language code")
            << ""
            << "iw" << false << AppSettings().copyWith({.locale = QStringLiteral("he")});
        QTest::newRow("language the texts do not know")
            << ""
            << "xx" << false << AppSettings().copyWith({.locale = QStringLiteral("xx")});
    }

    void loadsStoredValues()
    {
        QFETCH(QString, storedTheme);
        QFETCH(QString, storedLocale);
        QFETCH(bool, flags);
        QFETCH(AppSettings, expected);

        MemoryPreferencesStore store;
        store.setString(PreferenceKeys::themeMode, storedTheme);
        store.setString(PreferenceKeys::localeCode, storedLocale);
        if (flags) {
            store.setBool(PreferenceKeys::notifications, false);
            store.setBool(PreferenceKeys::vibration, false);
            store.setBool(PreferenceKeys::vpnAutoConnect, true);
            store.setBool(PreferenceKeys::vpnKillSwitch, true);
        }
        SettingsNotifier notifier(&store);
        QCoro::waitFor(notifier.ready());
        QCOMPARE(notifier.state(), expected);
    }

    void equalValueIsStillWritten()
    {
        RecordingPreferencesStore store;
        store.MemoryPreferencesStore::setBool(PreferenceKeys::vpnKillSwitch, true);
        SettingsNotifier notifier(&store);
        QSignalSpy published(&notifier, &SettingsNotifier::stateChanged);

        QCoro::waitFor(notifier.setVpnKillSwitch(true));
        QCOMPARE(published.count(), 0);
        QCOMPARE(store.writes, (QList<std::pair<QString, QVariant>>{{PreferenceKeys::vpnKillSwitch, true}}));

        // Sign-out: both options off, each written even though auto-connect was already off.
        store.writes.clear();
        QCoro::waitFor(notifier.resetVpnOptions());
        QCOMPARE(published.count(), 1);
        QVERIFY(!notifier.vpnKillSwitch());
        QCOMPARE(store.writes,
                 (QList<std::pair<QString, QVariant>>{{PreferenceKeys::vpnAutoConnect, false},
                                                      {PreferenceKeys::vpnKillSwitch, false}}));
    }

    void vpnSettersWaitForLoading()
    {
        RecordingPreferencesStore store;
        store.MemoryPreferencesStore::setBool(PreferenceKeys::vpnAutoConnect, true);
        SettingsNotifier notifier(&store);

        QCoro::waitFor(notifier.setVpnAutoConnect(false));
        QVERIFY(!notifier.vpnAutoConnect());
        QCOMPARE(store.getBool(PreferenceKeys::vpnAutoConnect), false);
    }

    void screenSettersWriteThrough()
    {
        RecordingPreferencesStore store;
        SettingsNotifier notifier(&store);
        QCoro::waitFor(notifier.init());
        QSignalSpy themes(&notifier, &SettingsNotifier::themeModeChanged);
        QSignalSpy locales(&notifier, &SettingsNotifier::localeChanged);

        notifier.setThemeMode(QStringLiteral("dark"));
        QCOMPARE(notifier.state().themeMode(), ThemeMode::dark);
        QCOMPARE(store.getString(PreferenceKeys::themeMode), QStringLiteral("dark"));
        notifier.setThemeMode(QStringLiteral("sepia"));
        QCOMPARE(notifier.themeModeName(), QStringLiteral("system"));
        QCOMPARE(store.getString(PreferenceKeys::themeMode), QStringLiteral("system"));
        QCOMPARE(themes.count(), 2);

        notifier.setLocale(QStringLiteral("iw"));
        QCOMPARE(notifier.locale(), QStringLiteral("he"));
        QCOMPARE(store.getString(PreferenceKeys::localeCode), QStringLiteral("he"));
        QCOMPARE(locales.count(), 1);

        QSignalSpy notifications(&notifier, &SettingsNotifier::notificationsEnabledChanged);
        notifier.toggleNotifications();
        QVERIFY(!notifier.notificationsEnabled());
        QCOMPARE(store.getBool(PreferenceKeys::notifications), false);
        QCOMPARE(notifications.count(), 1);
    }

    void withoutStoreChangesStayInMemory()
    {
        QTest::ignoreMessage(QtDebugMsg, "[Settings] SettingsNotifier.init error: no preferences store");
        SettingsNotifier notifier(nullptr);
        QCoro::waitFor(notifier.init());
        QCOMPARE(notifier.state(), AppSettings());
        notifier.setLocale(QStringLiteral("ar"));
        QCoro::waitFor(notifier.setVpnKillSwitch(true));
        QCOMPARE(notifier.locale(), QStringLiteral("ar"));
        QVERIFY(notifier.vpnKillSwitch());
    }

    void recordValueSemantics()
    {
        const AppSettings defaults;
        const AppSettings same(ThemeMode::system, QStringLiteral("en"), true, true, false, false);
        QCOMPARE(defaults, same);
        QCOMPARE(qHash(defaults), qHash(same));
        QCOMPARE(defaults.toString(),
                 QStringLiteral("AppSettings(theme: system, locale: en, notifications: true, "
                                "vibration: true, vpnAutoConnect: false, vpnKillSwitch: false)"));

        const AppSettings changed = defaults.copyWith({.themeMode = ThemeMode::dark, .vpnKillSwitch = true});
        QVERIFY(changed != defaults);
        QCOMPARE(changed, AppSettings(ThemeMode::dark, QStringLiteral("en"), true, true, false, true));
        QCOMPARE(defaults.copyWith({}), defaults);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
