// The KWallet client against a stand-in wallet daemon on a private session bus
// (run inside dbus-run-session). The stand-in answers on a connection of its
// own, so every call crosses the bus as it does to the real daemon, which
// cannot run without a desktop.

#include "kwalletkeyring.h"
#include "sessionkeyring.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDataStream>
#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>

namespace {

using Status = SecretStore::Status;
using Format = DesktopKeyring::Format;

const char daemonConnection[] = "fake-wallet";
// Both service names belong to the tests alone, so a real wallet daemon is not called by them. The
// second is never registered and plays the missing daemon.
const QString daemonName = QStringLiteral("app.corvane.test.Wallet");
const QString absentName = QStringLiteral("app.corvane.test.NoWallet");
const QString walletPath = QString(KWalletKeyring::kwalletd6.path);
const QString service = QStringLiteral("app.corvane.client");
const QString key = QStringLiteral("wireguard-key");

// Entry types as the daemon numbers them.
enum { Unknown = 0, Password = 1, Stream = 2, Map = 3 };

// The wallet daemon's methods the client uses, over entries kept as
// (folder, key) → (type, bytes).
class FakeWallet
    : public QObject
    , protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KWallet")

public:
    // Set by a test and put back to Prompt by init(). Denying acts only in open() and Garbled only
    // in entryType(), while Silent and Slow act in answer() and so touch every slot.
    enum class Manner {
        Prompt,
        Denying, // the user declined to open the wallet
        Silent,  // an unlock dialog nobody answers: no answer at all
        Slow,    // every answer a while after the call
        Garbled, // entryType answers with text
    };
    struct Entry
    {
        // Looking up a missing place gives a default Entry, so entryType() reports Unknown for it
        // without a separate check.
        int type = Unknown;
        QByteArray bytes;
    };
    using Place = std::pair<QString, QString>;

    // The slots that take a handle refuse any other value, so the client has to pass on what
    // open() gave it.
    static constexpr int handle = 7;
    // lateDaemonTimesOut() derives its limit from this value, so the two change together.
    static constexpr int slowAnswerMs = 200;

    Manner manner = Manner::Prompt;
    QMap<Place, Entry> entries;
    QStringList appIds; // of every call that names one

public Q_SLOTS:
    QString networkWallet() { return answer(QStringLiteral("kdewallet")); }

    int open(const QString &wallet, qlonglong windowId, const QString &appId)
    {
        appIds.append(appId);
        // Only the wallet named by networkWallet() opens, and only for window 0, as the client has
        // no window to name. A refusal is an ordinary answer of -1, not a D-Bus error.
        const bool opens = wallet == QLatin1String("kdewallet") && windowId == 0 && manner != Manner::Denying;
        return answer(opens ? handle : -1);
    }

    int entryType(int walletHandle, const QString &folder, const QString &entry, const QString &appId)
    {
        appIds.append(appId);
        if (manner == Manner::Garbled) {
            // The slot can only return an int, so the reply is built by hand with text in it.
            // Marking the reply as delayed keeps Qt from sending the return value as a second
            // answer.
            setDelayedReply(true);
            connection().send(message().createReply(QStringLiteral("Password")));
            return 0;
        }
        return answer(walletHandle == handle ? entries.value({folder, entry}).type : int(Unknown));
    }

    QString readPassword(int walletHandle, const QString &folder, const QString &entry, const QString &appId)
    {
        // Passwords are held as UTF-8 bytes and turned into text only for the bus, so tests can
        // compare the stored bytes directly. An entry of another type reads as an empty string.
        return QString::fromUtf8(read(walletHandle, folder, entry, appId, Password));
    }

    QByteArray readEntry(int walletHandle, const QString &folder, const QString &entry, const QString &appId)
    {
        // The daemon gives any entry's stored bytes here.
        return read(walletHandle, folder, entry, appId, -1);
    }

    QByteArray readMap(int walletHandle, const QString &folder, const QString &entry, const QString &appId)
    {
        return read(walletHandle, folder, entry, appId, Map);
    }

    int writePassword(int walletHandle, const QString &folder, const QString &entry, const QString &value,
                      const QString &appId)
    {
        return store(walletHandle, {folder, entry}, {Password, value.toUtf8()}, appId);
    }

    int writeEntry(int walletHandle, const QString &folder, const QString &entry, const QByteArray &value,
                   const QString &appId)
    {
        return store(walletHandle, {folder, entry}, {Stream, value}, appId);
    }

    // Gives 0 for done, -3 for a missing entry in a folder that exists and -1 for a wrong handle.
    // The client has to treat -3 as success, which removeLeavesNothing() checks.
    int removeEntry(int walletHandle, const QString &folder, const QString &entry, const QString &appId)
    {
        appIds.append(appId);
        if (walletHandle != handle)
            return answer(-1);
        // As the daemon does: a missing folder is fine, a missing entry in a
        // folder that is there is refused.
        const bool folderThere = std::any_of(entries.keyBegin(), entries.keyEnd(),
                                             [&](const Place &place) { return place.first == folder; });
        if (!folderThere)
            return answer(0);
        return answer(entries.remove({folder, entry}) > 0 ? 0 : -3);
    }

private:
    // Every slot's return value passes through here, except the garbled one. Normally it goes
    // straight back. When Silent or Slow, Qt is told not to send the return value. By then the
    // slot has already changed the entries, so only the answer is late, not the effect.
    template<typename T>
    T answer(T value)
    {
        if (manner != Manner::Silent && manner != Manner::Slow)
            return value;
        setDelayedReply(true);
        if (manner == Manner::Slow) {
            // The connection and the message are available only while the slot runs, so the lambda
            // takes copies of both for use 200 ms later.
            QTimer::singleShot(slowAnswerMs, [bus = connection(), call = message(), value] {
                bus.send(call.createReply(QVariant::fromValue(value)));
            });
        }
        // Not sent to anyone, as the reply is marked as delayed; it only satisfies the return
        // type.
        return T();
    }

    QByteArray read(int walletHandle, const QString &folder, const QString &entry, const QString &appId, int type)
    {
        appIds.append(appId);
        const Entry held = entries.value({folder, entry});
        // A negative type accepts any entry. Otherwise the types must match: asking for a Password
        // (1) where a Stream (2) is held gives no bytes. That looks the same as an empty entry, so
        // the client must ask entryType() first.
        const bool given = walletHandle == handle && (type < 0 || held.type == type);
        return answer(given ? held.bytes : QByteArray());
    }

    int store(int walletHandle, const Place &place, const Entry &entry, const QString &appId)
    {
        appIds.append(appId);
        if (walletHandle != handle)
            return answer(-1);
        // Replaces whatever was there, its type included, so a place never holds two entries.
        entries.insert(place, entry);
        return answer(0);
    }
};

QByteArray serialisedMap(const QMap<QString, QString> &map)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The stream version is fixed so that the bytes do not depend on the Qt the test is built
    // with.
    stream.setVersion(QDataStream::Qt_5_15);
    stream << map;
    return bytes;
}

SecretStore::Result await(QCoro::Task<SecretStore::Result> task)
{
    return QCoro::waitFor(std::move(task));
}

// Each operation once, in the order read, write, remove.
QList<SecretStore::Result> everyOperation(DesktopKeyring &keyring)
{
    // The elements of a braced list are evaluated from left to right, unlike function arguments,
    // so the three calls run one after another in this order.
    return {await(keyring.read(service, key)), await(keyring.write(service, key, "x", Format::Binary)),
            await(keyring.remove(service, key))};
}

} // namespace

class TestKWalletKeyring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // A failure in initTestCase() keeps the other tests from running, so a missing bus gives
        // this one message and not a row of timeouts.
        QVERIFY2(!session.isEmpty(), "run inside dbus-run-session");
        // Connecting by address under a name of its own opens a second connection.
        // QDBusConnection::sessionBus() would hand out the one the client uses.
        m_daemonBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromLatin1(session), QString::fromLatin1(daemonConnection)));
        QVERIFY(m_daemonBus->isConnected());
        // The object goes up before the service name is claimed, so whoever sees the name finds
        // the object behind it. Only slots are exported, which leaves the private helpers off the
        // bus.
        QVERIFY(m_daemonBus->registerObject(walletPath, &m_daemon, QDBusConnection::ExportAllSlots));
        QVERIFY(m_daemonBus->registerService(daemonName));
    }

    void cleanupTestCase()
    {
        m_daemonBus->unregisterObject(walletPath);
        QDBusConnection::disconnectFromBus(QString::fromLatin1(daemonConnection));
    }

    // Runs before every test and every data row, so no entry, manner or recorded app id carries
    // over.
    void init()
    {
        m_daemon.manner = FakeWallet::Manner::Prompt;
        m_daemon.entries.clear();
        m_daemon.appIds.clear();
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Format>("format");
        QTest::addColumn<int>("storedAs");

        QTest::newRow("text") << QByteArray("pässwörd ✓") << Format::Text << int(Password);
        // Contains a zero byte and bytes that are not valid UTF-8, so passing it through a string
        // anywhere on the way would alter it.
        QTest::newRow("binary") << QByteArray::fromHex("00fffe80") + " not text" << Format::Binary << int(Stream);
        QTest::newRow("empty binary") << QByteArray("") << Format::Binary << int(Stream);
    }

    // Written where QtKeychain puts it, replacing an entry of the other kind,
    // and read back byte for byte.
    void roundTrip()
    {
        QFETCH(QByteArray, data);
        QFETCH(Format, format);
        QFETCH(int, storedAs);
        // The old entry has the other type: a row stored as Password starts from a Stream and the
        // other way round. The write has to change the type along with the bytes.
        m_daemon.entries.insert({service, key}, {storedAs == Password ? int(Stream) : int(Password), "old"});
        KWalletKeyring keyring(daemonName, walletPath);

        QCOMPARE(await(keyring.write(service, key, data, format)).status, Status::Success);
        const FakeWallet::Entry stored = m_daemon.entries.value({service, key});
        QCOMPARE(stored.type, storedAs);
        QCOMPARE(stored.bytes, data);

        const SecretStore::Result read = await(keyring.read(service, key));
        QCOMPARE(read.status, Status::Success);
        QCOMPARE(read.data, data);
        // Turning the list into a set leaves one element only if every call gave the same app id,
        // and that must be the service.
        QCOMPARE(QSet<QString>(m_daemon.appIds.cbegin(), m_daemon.appIds.cend()), QSet<QString>{service});
    }

    void readsWhatQtKeychainStored_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QByteArray>("data");

        QTest::newRow("password") << int(Password) << QByteArray("grüße") << Status::Success << QByteArray("grüße");
        // The length is given because the data has a zero byte in it; without it the array would
        // end after the first byte.
        QTest::newRow("stream") << int(Stream) << QByteArray("\x01\x00\x02", 3) << Status::Success
                                << QByteArray("\x01\x00\x02", 3);
        // A map comes back as compact JSON with its keys in order, so "token" precedes "user"
        // although it is listed second here. The quote inside the value has to be escaped.
        QTest::newRow("map") << int(Map)
                             << serialisedMap({{QStringLiteral("user"), QStringLiteral("ada")},
                                               {QStringLiteral("token"), QStringLiteral("t\"1")}})
                             << Status::Success << QByteArray("{\"token\":\"t\\\"1\",\"user\":\"ada\"}");
        QTest::newRow("empty map") << int(Map) << serialisedMap({}) << Status::Success << QByteArray("{}");
        QTest::newRow("missing") << int(Unknown) << QByteArray() << Status::ItemNotFound << QByteArray();
        // The first four bytes announce 5 pairs, and the single byte left is too short for even
        // one key. This must fail and not pass as an empty or partial map.
        QTest::newRow("map that does not decode")
            << int(Map) << QByteArray("\x00\x00\x00\x05\x00", 5) << Status::Failed << QByteArray();
        // One past Map (3), the highest type the client knows here.
        QTest::newRow("unknown type") << 4 << QByteArray("?") << Status::Failed << QByteArray();
    }

    void readsWhatQtKeychainStored()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, bytes);
        QFETCH(Status, status);
        QFETCH(QByteArray, data);
        // The row for a missing entry stores nothing at all, so the lookup itself comes up empty.
        if (type != Unknown)
            m_daemon.entries.insert({service, key}, {type, bytes});
        KWalletKeyring keyring(daemonName, walletPath);

        const SecretStore::Result read = await(keyring.read(service, key));
        QCOMPARE(read.status, status);
        QCOMPARE(read.data, data);
        // A message comes with Failed and with nothing else in this table; a missing item is an
        // ordinary result without one.
        QCOMPARE(read.message.isEmpty(), status != Status::Failed);
    }

    void removeLeavesNothing()
    {
        m_daemon.entries.insert({service, key}, {Stream, "key"});
        // Besides showing that other entries are left alone, this one keeps the folder in being,
        // so the second removal below meets the daemon's refusal of -3 and not the 0 for a missing
        // folder.
        m_daemon.entries.insert({service, QStringLiteral("other")}, {Password, "kept"});
        KWalletKeyring keyring(daemonName, walletPath);

        QCOMPARE(await(keyring.remove(service, key)).status, Status::Success);
        QCOMPARE(await(keyring.read(service, key)).status, Status::ItemNotFound);
        QCOMPARE(await(keyring.read(service, QStringLiteral("other"))).data, QByteArray("kept"));
        // Missing from a folder that is there (the daemon refuses), and from one that is not.
        QCOMPARE(await(keyring.remove(service, key)).status, Status::Success);
        QCOMPARE(await(keyring.remove(QStringLiteral("elsewhere"), key)).status, Status::Success);
    }

    void deniedWalletIsUnavailable()
    {
        m_daemon.manner = FakeWallet::Manner::Denying;
        KWalletKeyring keyring(daemonName, walletPath);

        for (const SecretStore::Result &result : everyOperation(keyring)) {
            QCOMPARE(result.status, Status::Unavailable);
            QVERIFY(!result.message.isEmpty());
        }
        // The write was among the operations, so an empty store shows that it stopped at the
        // refused open.
        QVERIFY(m_daemon.entries.isEmpty());
    }

    void noDaemonIsUnavailable()
    {
        KWalletKeyring keyring(absentName, walletPath);
        for (const SecretStore::Result &result : everyOperation(keyring))
            QCOMPARE(result.status, Status::Unavailable);
    }

    void garbledAnswerFails()
    {
        m_daemon.manner = FakeWallet::Manner::Garbled;
        // The entry itself is good, so only the wrongly typed answer can make the read fail.
        // Neither a guess at the type nor the secret may come out of it.
        m_daemon.entries.insert({service, key}, {Password, "secret"});
        KWalletKeyring keyring(daemonName, walletPath);

        const SecretStore::Result read = await(keyring.read(service, key));
        QCOMPARE(read.status, Status::Failed);
        QVERIFY(read.data.isEmpty());
    }

    void lateDaemonTimesOut_data()
    {
        QTest::addColumn<FakeWallet::Manner>("manner");
        QTest::newRow("never answers") << FakeWallet::Manner::Silent;
        // Each answer in time for a limit per call, too late for the operation.
        QTest::newRow("answers each call slowly") << FakeWallet::Manner::Slow;
    }

    void lateDaemonTimesOut()
    {
        QFETCH(FakeWallet::Manner, manner);
        m_daemon.manner = manner;
        m_daemon.entries.insert({service, key}, {Password, "secret"});
        // 200 * 3 / 2 = 300 ms: one slow answer fits, two take 400 ms and do not. Opening the
        // wallet alone needs two calls, so an operation passes only if the limit were wrongly
        // counted per call.
        const auto limit = std::chrono::milliseconds(FakeWallet::slowAnswerMs * 3 / 2);
        KWalletKeyring keyring(daemonName, walletPath, QDBusConnection::sessionBus(), limit);

        QElapsedTimer clock;
        clock.start();
        for (const SecretStore::Result &result : everyOperation(keyring))
            QCOMPARE(result.status, Status::TimedOut);
        // Well short of D-Bus's own 25 s per call.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        // The write and the removal both ran out of time before reaching the entry, so it still
        // holds its old bytes.
        QCOMPARE(m_daemon.entries.value({service, key}).bytes, QByteArray("secret"));
    }

    void answersOnlyWhenThere()
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(QCoro::waitFor(KWalletKeyring::answers(bus, daemonName, walletPath, QDeadlineTimer(5000))));
        // The daemon behind an unlock dialog still answers a ping.
        m_daemon.manner = FakeWallet::Manner::Silent;
        // Silent takes effect only in the slots, through answer(), and a ping does not go through
        // them.
        QVERIFY(QCoro::waitFor(KWalletKeyring::answers(bus, daemonName, walletPath, QDeadlineTimer(5000))));
        QVERIFY(!QCoro::waitFor(KWalletKeyring::answers(bus, absentName, walletPath, QDeadlineTimer(5000))));
    }

    void sessionChoosesAsEarlierVersionsDid_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("daemonThere");
        QTest::addColumn<bool>("wallet");

        const QStringList plasma5{QStringLiteral("XDG_CURRENT_DESKTOP=KDE"), QStringLiteral("KDE_SESSION_VERSION=5")};
        QTest::newRow("Plasma 5") << plasma5 << true << true;
        // The desktop alone does not decide: without the daemon, Plasma 5 also ends up with the
        // Secret Service.
        QTest::newRow("Plasma 5, no daemon") << plasma5 << false << false;
        QTest::newRow("Plasma 5, older session variables")
            << QStringList{QStringLiteral("KDE_FULL_SESSION=true"), QStringLiteral("KDE_SESSION_VERSION=5")} << true
            << true;
        QTest::newRow("Plasma 6") << QStringList{QStringLiteral("XDG_CURRENT_DESKTOP=KDE"),
                                                 QStringLiteral("KDE_SESSION_VERSION=6")}
                                  << true << false;
        QTest::newRow("GNOME") << QStringList{QStringLiteral("XDG_CURRENT_DESKTOP=GNOME")} << true << false;
    }

    // The wallet on a Plasma 5 session with its daemon, the Secret Service
    // otherwise (none runs on this bus, so that is Unavailable).
    void sessionChoosesAsEarlierVersionsDid()
    {
        QFETCH(QStringList, environment);
        QFETCH(bool, daemonThere);
        QFETCH(bool, wallet);
        SessionKeyring::Options options;
        // Starts empty, not as a copy of the process environment, so the desktop the tests run on
        // can't sway the choice.
        options.environment = QProcessEnvironment();
        // The name is the part before the first equals sign and the value everything after it, so
        // a value may contain further equals signs.
        for (const QString &variable : environment)
            options.environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        options.walletService = daemonThere ? daemonName : absentName;
        options.walletPath = walletPath;
        options.limit = std::chrono::seconds(2);
        SessionKeyring keyring(options);

        const SecretStore::Result written = await(keyring.write(service, key, "secret", Format::Text));
        QCOMPARE(written.status, wallet ? Status::Success : Status::Unavailable);
        // Also proves the negative rows: a session that is not meant for the wallet must not have
        // written to it.
        QCOMPARE(m_daemon.entries.contains({service, key}), wallet);
        // The choice stays: the next call goes the same way.
        QCOMPARE(await(keyring.read(service, key)).status, wallet ? Status::Success : Status::Unavailable);
    }

private:
    // Declared before the connection and so destroyed after it: the exported object is still there
    // while the connection goes away.
    FakeWallet m_daemon;
    std::unique_ptr<QDBusConnection> m_daemonBus;
};

// Needs no display, as it sets up a QCoreApplication, whose event loop the D-Bus calls and timers
// rely on.
QTEST_GUILESS_MAIN(TestKWalletKeyring)
#include "tst_kwalletkeyring.moc"
