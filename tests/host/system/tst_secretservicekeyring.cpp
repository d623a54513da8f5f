// The Secret Service client against a real gnome-keyring-daemon on a private
// session bus (run inside dbus-run-session with a bus that activates nothing),
// and against QtKeychain, which earlier versions stored their items with.

#include "keyringdaemon.h"
#include "secretservicekeyring.h"
#include "secretservicetypes.h"
#include "secretsessioncipher.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <qt6keychain/keychain.h>

using namespace std::chrono_literals;
using Status = SecretStore::Status;

namespace {

// Both clients have to use the same service name, or neither would find what the other stored.
const QString service = QStringLiteral("app.corvane.client.test");

// Blocks until the reply comes. A failure comes back as a message of type ErrorMessage, not as an
// exception, so the caller has to check type() before relying on the call.
QDBusMessage serviceCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(SecretService::serviceName, SecretService::servicePath,
                                                          SecretService::serviceInterface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message);
}

// A QtKeychain job run to its end: its error code and the data it read.
struct JobOutcome
{
    // Starts as an error, so an outcome that no finished signal has filled in cannot pass for
    // success.
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

// Takes over the job, which must come from new: it is deleted here whether it finished or ran out
// of its ten seconds. Deleting it also drops the connection, so the lambda cannot write to outcome
// after this function has returned.
JobOutcome runJob(QKeychain::Job *job)
{
    JobOutcome outcome;
    // Otherwise the job would delete itself after finishing, and the delete below would free it a
    // second time.
    job->setAutoDelete(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [&outcome](QKeychain::Job *done) {
        outcome.error = done->error();
        // The cast gives null for a write job, whose data stays empty.
        if (const auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
            outcome.data = read->binaryData();
    });
    // Connected after the lambda: Qt calls direct connections in the order they were made, so
    // outcome is filled in before the spy ends the wait.
    QSignalSpy finished(job, &QKeychain::Job::finished);
    job->start();
    if (!finished.wait(10000))
        outcome.error = QKeychain::OtherError;
    delete job;
    return outcome;
}

// Runs an event loop until the coroutine has finished, so a test can use the asynchronous client
// like a plain function. It sets no limit of its own; only the keyring's limit ends a call that
// gets no answer.
SecretStore::Result wait(QCoro::Task<SecretStore::Result> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

// Qt Test runs the slots in the order they are declared, and these tests rely on it. The cipher
// tests need no daemon, the next one needs the service to be absent and then starts the daemon,
// and the rest talk to it. The lock test comes last because it leaves the login collection locked,
// so a new test that uses the keyring belongs between those two.
class SecretServiceKeyringTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sessionCipherAgreesAndRefusesWeakKeys();
    void sessionCipherRejectsBadCiphertext();
    void noServiceOnTheBusIsUnavailable();
    void roundTripsReplacesAndRemoves();
    void findsWhatQtKeychainStored();
    void storesWhatQtKeychainFinds();
    void lockedKeyringEndsWithinItsLimit();

private:
    // Null until noServiceOnTheBusIsUnavailable() has made its checks. After that the remaining
    // tests share one daemon, along with the items that earlier tests left in it.
    std::unique_ptr<KeyringDaemon> m_daemon;
};

void SecretServiceKeyringTest::initTestCase()
{
    // QtKeychain picks its backend by desktop; these runs are the GNOME kind.
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run inside dbus-run-session");
}

void SecretServiceKeyringTest::sessionCipherAgreesAndRefusesWeakKeys()
{
    auto ours = SecretSessionCipher::start();
    auto theirs = SecretSessionCipher::start();
    QVERIFY(ours && theirs);
    QCOMPARE(ours->publicKey().size(), 128);
    QVERIFY(ours->publicKey() != theirs->publicKey());
    QVERIFY(ours->agree(theirs->publicKey()));
    QVERIFY(theirs->agree(ours->publicKey()));

    // Every length around the block size, the empty secret included.
    for (int length : {0, 1, 15, 16, 17, 100}) {
        const QByteArray plain(length, 'k');
        const SecretSessionCipher::Sealed sealed = ours->encrypt(plain);
        QCOMPARE(sealed.iv.size(), SecretSessionCipher::ivLength);
        QCOMPARE(sealed.value.size() % 16, 0);
        // (A short secret may turn up in random bytes by chance.)
        QVERIFY(length < 8 || !sealed.value.contains(plain));
        // One side encrypts and the other decrypts, so a match shows that both derived the same
        // key.
        QCOMPARE(theirs->decrypt(sealed.iv, sealed.value), std::optional<QByteArray>(plain));
    }
    // A fresh IV each time: the same secret never looks the same twice.
    QVERIFY(ours->encrypt("same").value != ours->encrypt("same").value);

    // Keys that fix the shared secret, or lie outside the group.
    const QByteArray prime = QByteArray::fromHex(
        "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DDEF9519B3"
        "CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7EDEE386BFB5A899FA5"
        "AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF");
    QByteArray primeMinusOne = prime;
    // The prime ends in the byte FF, so writing FE at index 127, the last of 128, subtracts one
    // without a borrow.
    primeMinusOne[127] = char(0xFE);
    // In order: empty, 0, 1, p-1, p, and a number one byte longer than the prime. Whatever the
    // private exponent is, 0 and p give the shared secret 0, 1 gives 1, and p-1 gives 1 or p-1 for
    // an even or odd exponent. Such a secret no longer depends on anything private.
    for (const QByteArray &weak :
         {QByteArray(), QByteArray(1, '\0'), QByteArray(1, '\1'), primeMinusOne, prime, QByteArray(129, '\x01')}) {
        auto cipher = SecretSessionCipher::start();
        QVERIFY(!cipher->agree(weak));
        QVERIFY(!cipher->agreed());
    }
}

void SecretServiceKeyringTest::sessionCipherRejectsBadCiphertext()
{
    auto ours = SecretSessionCipher::start();
    auto theirs = SecretSessionCipher::start();
    QVERIFY(ours->agree(theirs->publicKey()) && theirs->agree(ours->publicKey()));
    const SecretSessionCipher::Sealed sealed = ours->encrypt("a refresh token");

    QByteArray lastByteFlipped = sealed.value;
    // XOR with a non-zero constant changes the byte whatever its value was, and the size stays a
    // multiple of the block.
    lastByteFlipped[lastByteFlipped.size() - 1] = char(lastByteFlipped.back() ^ 0x5A);
    QCOMPARE(theirs->decrypt(sealed.iv.left(8), sealed.value), std::nullopt);
    QCOMPARE(theirs->decrypt(sealed.iv, sealed.value.left(sealed.value.size() - 1)), std::nullopt);
    QCOMPARE(theirs->decrypt(sealed.iv, QByteArray()), std::nullopt);
    QCOMPARE(theirs->decrypt(sealed.iv, lastByteFlipped), std::nullopt);
    // Another session's key reads nothing.
    auto stranger = SecretSessionCipher::start();
    QVERIFY(stranger->agree(theirs->publicKey()));
    // The value was sealed with the key that the other two share. This asks only for a different
    // result, not for nullopt, because bytes decrypted with a wrong key can by chance end in valid
    // padding.
    QVERIFY(stranger->decrypt(sealed.iv, sealed.value) != std::optional<QByteArray>("a refresh token"));
}

void SecretServiceKeyringTest::noServiceOnTheBusIsUnavailable()
{
    // Before the daemon starts: this bus activates nothing.
    SecretServiceKeyring keyring(QDBusConnection::sessionBus(), 2s);
    QCOMPARE(wait(keyring.read(service, QStringLiteral("k"))).status, Status::Unavailable);
    QCOMPARE(wait(keyring.write(service, QStringLiteral("k"), "v", DesktopKeyring::Format::Text)).status,
             Status::Unavailable);
    QCOMPARE(wait(keyring.remove(service, QStringLiteral("k"))).status, Status::Unavailable);

    m_daemon = std::make_unique<KeyringDaemon>();
    QVERIFY(m_daemon->start());
}

void SecretServiceKeyringTest::roundTripsReplacesAndRemoves()
{
    SecretServiceKeyring keyring;
    const QString key = QStringLiteral("auth_refresh_token");
    QCOMPARE(wait(keyring.read(service, key)).status, Status::ItemNotFound);

    QCOMPARE(wait(keyring.write(service, key, "first", DesktopKeyring::Format::Text)).status, Status::Success);
    // Same service and key again. The single remove() further down leaves nothing to read, which
    // shows that this write replaced the item instead of adding a second one.
    QCOMPARE(wait(keyring.write(service, key, "second é", DesktopKeyring::Format::Text)).status, Status::Success);
    SecretStore::Result read = wait(keyring.read(service, key));
    QCOMPARE(read.status, Status::Success);
    QCOMPARE(read.data, QByteArray("second é"));

    // Binary data with every byte value, a private key's kind of content.
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    QCOMPARE(wait(keyring.write(service, QStringLiteral("device"), binary, DesktopKeyring::Format::Binary)).status,
             Status::Success);
    QCOMPARE(wait(keyring.read(service, QStringLiteral("device"))).data, binary);
    // Another service's item of the same key is another item.
    QCOMPARE(wait(keyring.read(service + QStringLiteral(".other"), key)).status, Status::ItemNotFound);

    QCOMPARE(wait(keyring.remove(service, key)).status, Status::Success);
    QCOMPARE(wait(keyring.read(service, key)).status, Status::ItemNotFound);
    // Removing an item that is already gone counts as Success, so callers need not look first.
    QCOMPARE(wait(keyring.remove(service, key)).status, Status::Success);
    QCOMPARE(wait(keyring.read(service, QStringLiteral("device"))).data, binary);
}

void SecretServiceKeyringTest::findsWhatQtKeychainStored()
{
    auto *text = new QKeychain::WritePasswordJob(service);
    text->setKey(QStringLiteral("old-token"));
    text->setTextData(QStringLiteral("token from an earlier version"));
    QCOMPARE(runJob(text).error, QKeychain::NoError);
    auto *binary = new QKeychain::WritePasswordJob(service);
    binary->setKey(QStringLiteral("old-key"));
    // The length is passed because the data starts with a zero byte, which would otherwise end the
    // string at once: four raw bytes and the four of " key" make 8.
    binary->setBinaryData(QByteArray("\x00\x01\xfe\xff key", 8));
    QCOMPARE(runJob(binary).error, QKeychain::NoError);

    SecretServiceKeyring keyring;
    QCOMPARE(wait(keyring.read(service, QStringLiteral("old-token"))).data,
             QByteArray("token from an earlier version"));
    QCOMPARE(wait(keyring.read(service, QStringLiteral("old-key"))).data, QByteArray("\x00\x01\xfe\xff key", 8));

    // Removed through one client and looked up through the other, so the item has to be gone from
    // the keyring itself.
    QCOMPARE(wait(keyring.remove(service, QStringLiteral("old-key"))).status, Status::Success);
    auto *gone = new QKeychain::ReadPasswordJob(service);
    gone->setKey(QStringLiteral("old-key"));
    QCOMPARE(runJob(gone).error, QKeychain::EntryNotFound);
}

void SecretServiceKeyringTest::storesWhatQtKeychainFinds()
{
    // An earlier version run again after this one still finds its items.
    SecretServiceKeyring keyring;
    QCOMPARE(wait(keyring.write(service, QStringLiteral("new-token"), "t0k3n", DesktopKeyring::Format::Text)).status,
             Status::Success);
    QCOMPARE(wait(keyring.write(service, QStringLiteral("new-key"), QByteArray("\x00\xff", 2),
                                DesktopKeyring::Format::Binary))
                 .status,
             Status::Success);
    for (const auto &[key, expected] : {std::pair{QStringLiteral("new-token"), QByteArray("t0k3n")},
                                        std::pair{QStringLiteral("new-key"), QByteArray("\x00\xff", 2)}}) {
        auto *read = new QKeychain::ReadPasswordJob(service);
        read->setKey(key);
        const JobOutcome outcome = runJob(read);
        QCOMPARE(outcome.error, QKeychain::NoError);
        QCOMPARE(outcome.data, expected);
    }
}

void SecretServiceKeyringTest::lockedKeyringEndsWithinItsLimit()
{
    SecretServiceKeyring keyring(QDBusConnection::sessionBus(), 1500ms);
    QCOMPARE(wait(keyring.write(service, QStringLiteral("locked"), "v", DesktopKeyring::Format::Text)).status,
             Status::Success);
    // The lock is set by path, so the test depends on the item above having been stored in the
    // login collection. The list is wrapped in one QVariant to go out as a single array argument.
    const QDBusMessage locked = serviceCall(QStringLiteral("Lock"),
                                            {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(
                                                QStringLiteral("/org/freedesktop/secrets/collection/login"))})});
    QCOMPARE(locked.type(), QDBusMessage::ReplyMessage);

    // Unlocking needs a password prompt that nobody answers here: the read
    // ends in time, and never as a missing item (the item is there).
    QElapsedTimer clock;
    clock.start();
    const SecretStore::Result read = wait(keyring.read(service, QStringLiteral("locked")));
    qDebug().noquote() << "locked read:" << int(read.status) << read.message << "after" << clock.elapsed() << "ms";
    QVERIFY(read.status == Status::TimedOut || read.status == Status::Unavailable);
    QVERIFY(read.data.isEmpty());
    // The limit of 1500 ms plus 2000 ms of slack: a read that ends after 1600 ms passes, one that
    // takes 3500 ms fails.
    QVERIFY(clock.elapsed() < 1500 + 2000);
}

QTEST_GUILESS_MAIN(SecretServiceKeyringTest)
#include "tst_secretservicekeyring.moc"
