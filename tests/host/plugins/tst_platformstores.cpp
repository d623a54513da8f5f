#include "keychainsecurestore.h"
#include "secretservicekeyring.h"
#include "settingspreferencesstore.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Corvane;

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
    void unchangedValueIsNotWrittenAgain();
    void keychainAnswersWithinItsLimit();
    void leftoverLockNeverStallsAWrite_data();
    void leftoverLockNeverStallsAWrite();
    void symlinkedPreferencesFileIsRefused();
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
        store.setString(QStringLiteral("vpn_connected_server"), QStringLiteral("{}"));
        store.setInt(QStringLiteral("vpn_connected_since"), 1);
        store.removeAll({QStringLiteral("vpn_connected_server"), QStringLiteral("vpn_connected_since"),
                         QStringLiteral("never_stored")});
    }
    // Written through at once and readable by a new instance.
    SettingsPreferencesStore store(path);
    QCOMPARE(store.getString(QStringLiteral("auth_access_token")), QStringLiteral("a b=c;\"d\""));
    QCOMPARE(store.getBool(QStringLiteral("vpn_auto_connect")), true);
    QCOMPARE(store.getBool(QStringLiteral("vpn_kill_switch")), false);
    QCOMPARE(store.getInt(QStringLiteral("auth_access_expires_at")), qint64(1735689600123));
    QVERIFY(!store.contains(QStringLiteral("vpn_last_server")));
    QCOMPARE(store.getString(QStringLiteral("vpn_last_server")), std::nullopt);
    QVERIFY(!store.contains(QStringLiteral("vpn_connected_server")));
    QVERIFY(!store.contains(QStringLiteral("vpn_connected_since")));
    QCOMPARE(store.getInt(QStringLiteral("auth_access_token")), std::nullopt);
    QCOMPARE(store.getBool(QStringLiteral("auth_access_token")), std::nullopt);
    QCOMPARE(QFile::permissions(path) & 0x0077, QFile::Permissions());
}

void PlatformStoresTest::unchangedValueIsNotWrittenAgain()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    // Every write renames a new file over the old one: a new inode.
    const auto inode = [&] {
        struct stat status
        {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    SettingsPreferencesStore store(path);
    store.setString(QStringLiteral("vpn_last_server"), QStringLiteral("{\"id\":\"de\"}"));
    store.setBool(QStringLiteral("vpn_wg_proven"), true);
    const auto written = inode();
    store.setString(QStringLiteral("vpn_last_server"), QStringLiteral("{\"id\":\"de\"}"));
    store.setBool(QStringLiteral("vpn_wg_proven"), true);
    QCOMPARE(inode(), written);
    store.setBool(QStringLiteral("vpn_wg_proven"), false);
    QVERIFY(inode() != written);
    QCOMPARE(SettingsPreferencesStore(path).getBool(QStringLiteral("vpn_wg_proven")), false);
}

void PlatformStoresTest::keychainAnswersWithinItsLimit()
{
    // Whether a Secret Service runs here or not, every job ends in time:
    // with the value, or with a SecureStoreException the caller falls back on.
    KeychainSecureStore store(std::make_shared<SecretServiceKeyring>(QDBusConnection::sessionBus(), 2s),
                              QStringLiteral("app.corvane.client.test"));
    QElapsedTimer clock;
    clock.start();
    const QString result = QCoro::waitFor(attempt(store));
    qDebug().noquote() << "keychain:" << result << "after" << clock.elapsed() << "ms";
    QVERIFY(result == QLatin1String("secret") || result.startsWith(QLatin1String("failed: ")));
    QVERIFY(clock.elapsed() < 3 * 2000 + 1000);
}

void PlatformStoresTest::leftoverLockNeverStallsAWrite_data()
{
    QTest::addColumn<QByteArray>("lockContents");
    QTest::newRow("empty (killed while creating it)") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\x01\x02 not a lock");
    QTest::newRow("of a dead process") << QByteArray("999999999\ncorvane\nnowhere\n");
}

void PlatformStoresTest::leftoverLockNeverStallsAWrite()
{
    QFETCH(QByteArray, lockContents);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    QFile lock(path + QStringLiteral(".lock"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(lockContents);
    lock.close();

    // A fresh lock of any kind used to hold QSettings::sync for its 30-second
    // stale time, with the window frozen.
    QElapsedTimer clock;
    clock.start();
    {
        SettingsPreferencesStore store(path);
        store.setString(QStringLiteral("auth_access_token"), QStringLiteral("t"));
        store.setBool(QStringLiteral("vpn_auto_connect"), true);
    }
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(SettingsPreferencesStore(path).getString(QStringLiteral("auth_access_token")), QStringLiteral("t"));
    QVERIFY(!QFile::exists(path + QStringLiteral(".lock")));
    QCOMPARE(QFile::permissions(path) & 0x0077, QFile::Permissions());
}

void PlatformStoresTest::symlinkedPreferencesFileIsRefused()
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim"));
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General]\nkept=1\n");
    file.close();
    QVERIFY(QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    QVERIFY(QFile::link(victim, path));

    SettingsPreferencesStore store(path);
    QVERIFY(!store.contains(QStringLiteral("kept"))); // not read through the link either
    const std::optional<QString> failure =
        store.setString(QStringLiteral("auth_access_token"), QStringLiteral("secret"));
    QVERIFY(failure); // the change says it was not stored
    QVERIFY(failure->contains(QLatin1String("symbolic link")));
    QCOMPARE(store.getString(QStringLiteral("auth_access_token")), QStringLiteral("secret")); // for this run
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[General]\nkept=1\n"));
    QVERIFY(QFile::permissions(victim) & QFile::ReadOther);
    QVERIFY(QFileInfo(path).isSymLink());
}

QTEST_GUILESS_MAIN(PlatformStoresTest)
#include "tst_platformstores.moc"
