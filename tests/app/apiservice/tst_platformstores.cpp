#include "keychainsecurestore.h"
#include "settingspreferencesstore.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {
// Runs a keychain call to its end; a failure comes back as its message.
QCoro::Task<QString> attempt(KeychainSecureStore &store)
{
    try {
        co_await store.write(QStringLiteral("auth_access_token"), QStringLiteral("secret"));
        const auto value = co_await store.read(QStringLiteral("auth_access_token"));
        co_await store.remove(QStringLiteral("auth_access_token"));
        co_return value.value_or(QStringLiteral("<missing>"));
    } catch (const SecureStoreException &error) {
        co_return QStringLiteral("failed: ") + QString::fromUtf8(error.what());
    }
}
} // namespace

class PlatformStoresTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void preferencesRoundTrip();
    void keychainAnswersWithinItsLimit();
};

void PlatformStoresTest::preferencesRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nested/preferences.ini"));
    {
        SettingsPreferencesStore store(path);
        store.setString(QStringLiteral("auth_access_token"), QStringLiteral("a b=c;\"d\""));
        store.setBool(QStringLiteral("vpn_auto_connect"), true);
        store.setBool(QStringLiteral("vpn_kill_switch"), false);
        store.setInt(QStringLiteral("auth_access_expires_at"), 1735689600123);
        store.setString(QStringLiteral("vpn_last_server"), QStringLiteral("gone"));
        store.remove(QStringLiteral("vpn_last_server"));
    }
    // Written through at once and readable by a new instance.
    SettingsPreferencesStore store(path);
    QCOMPARE(store.getString(QStringLiteral("auth_access_token")), QStringLiteral("a b=c;\"d\""));
    QCOMPARE(store.getBool(QStringLiteral("vpn_auto_connect")), true);
    QCOMPARE(store.getBool(QStringLiteral("vpn_kill_switch")), false);
    QCOMPARE(store.getInt(QStringLiteral("auth_access_expires_at")), qint64(1735689600123));
    QVERIFY(!store.contains(QStringLiteral("vpn_last_server")));
    QCOMPARE(store.getString(QStringLiteral("vpn_last_server")), std::nullopt);
    QCOMPARE(store.getInt(QStringLiteral("auth_access_token")), std::nullopt);
    QCOMPARE(store.getBool(QStringLiteral("auth_access_token")), std::nullopt);
    QCOMPARE(QFile::permissions(path) & 0x0077, QFile::Permissions());
}

void PlatformStoresTest::keychainAnswersWithinItsLimit()
{
    // Whether a Secret Service runs here or not, every job ends in time:
    // with the value, or with a SecureStoreException the caller falls back on.
    KeychainSecureStore store(QStringLiteral("app.corvane.client.test"), 2s);
    QElapsedTimer clock;
    clock.start();
    const QString result = QCoro::waitFor(attempt(store));
    qDebug().noquote() << "keychain:" << result << "after" << clock.elapsed() << "ms";
    QVERIFY(result == QLatin1String("secret") || result.startsWith(QLatin1String("failed: ")));
    QVERIFY(clock.elapsed() < 3 * 2000 + 1000);
}

QTEST_GUILESS_MAIN(PlatformStoresTest)
#include "tst_platformstores.moc"
