// The system layer's files and secrets: the VPN preferences file, private
// files, the secret stores, shared defaults and device keys.

#include "hostfixture.h"

#include "fallbacksecretstore.h"
#include "filesecretstore.h"
#include "privatefile.h"
#include "shareddefaults.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>
#include <unistd.h>

namespace {

bool isOwnerOnly(const QString &path)
{
    return QFileInfo(path).permissions()
        == (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

// A keychain that answers every call with one status.
class AnsweringSecretStore : public SecretStore
{
public:
    explicit AnsweringSecretStore(Status status)
        : m_status(status)
    {}
    QCoro::Task<Result> read(const QString &, const QString &) override { co_return answer(); }
    QCoro::Task<Result> write(const QString &, const QString &, const QByteArray &) override { co_return answer(); }
    QCoro::Task<Result> remove(const QString &, const QString &) override { co_return answer(); }
    int calls = 0;

private:
    Result answer()
    {
        ++calls;
        return {m_status, {}, QStringLiteral("no answer")};
    }
    Status m_status;
};

// While it lives, opening any file fails with "too many open files".
class NoFreeDescriptors
{
public:
    NoFreeDescriptors()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit tight = m_saved;
        tight.rlim_cur = rlim_t(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &tight);
    }
    ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    NoFreeDescriptors(const NoFreeDescriptors &) = delete;
    NoFreeDescriptors &operator=(const NoFreeDescriptors &) = delete;

private:
    rlimit m_saved{};
};

} // namespace

class TestHostStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void preferencesRoundTripKeepsTypesAndIsOwnerOnly()
    {
        HostFixture host;
        VpnConfiguration configuration = tunnelConfiguration();
        armOnDemand(configuration);
        configuration.onDemandRules.append({OnDemandRule::Action::Disconnect, OnDemandRule::InterfaceType::WiFi});
        configuration.tunnelProtocol->providerConfiguration->insert(QStringLiteral("username"),
                                                                    QByteArray("\x00\x01", 2));
        configuration.tunnelProtocol->includeAllNetworks = true;
        QVERIFY(host.seed(configuration));

        const QList<VpnConfiguration> stored = host.stored();
        QCOMPARE(stored.size(), 1);
        QVERIFY(stored.first() == configuration);
        QCOMPARE(
            stored.first().tunnelProtocol->providerConfiguration->value(QStringLiteral("groupIdentifier")).typeId(),
            QMetaType::QByteArray);
        QVERIFY(isOwnerOnly(host.preferencesStore->filePath()));
    }

    void damagedPreferencesFileIsMovedAsideAndCountsAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not JSON") << QByteArray("{\"configurations\": [");
        QTest::newRow("JSON of another shape") << QByteArray("[1, 2, 3]");
        QTest::newRow("binary") << QByteArray("\xff\xfe\x00garbage", 10);
    }

    void damagedPreferencesFileIsMovedAsideAndCountsAsEmpty()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString path = SystemServices::preferencesFilePath(dir.path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();

        HostFixture host(fastTunnel(), dir.path());
        VpnPreferences::Managers loaded{nullptr};
        std::optional<SystemError> loadError;
        QVERIFY(waitForCallback([&](auto done) {
            host.preferences()->loadAllFromPreferences([&, done](const auto &managers, const auto &error) {
                loaded = managers;
                loadError = error;
                done();
            });
        }));
        QVERIFY(!loadError);
        QVERIFY(loaded.isEmpty());
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("vpn-preferences.json.damaged-*")});
        QCOMPARE(aside.size(), 1);
        // The next save starts a fresh, owner-only file.
        QVERIFY(host.seed(tunnelConfiguration()));
        QCOMPARE(host.stored().size(), 1);
        QVERIFY(isOwnerOnly(path));
    }

    void sharedDefaultsSuiteNamesStayInTheirFolder_data()
    {
        QTest::addColumn<QString>("suite");
        QTest::addColumn<bool>("opens");
        QTest::newRow("application group") << TunnelConfigurations::appGroup << true;
        QTest::newRow("parent folder") << "../escape" << false;
        QTest::newRow("absolute") << "/tmp/escape" << false;
        QTest::newRow("hidden") << ".hidden" << false;
        QTest::newRow("empty") << "" << false;
    }

    void sharedDefaultsSuiteNamesStayInTheirFolder()
    {
        QFETCH(QString, suite);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        SharedDefaults defaults(dir.filePath(QStringLiteral("shared")), suite);
        QCOMPARE(defaults.isOpen(), opens);
        defaults.setValue(QStringLiteral("vpnKillSwitch"), true);
        QCOMPARE(defaults.boolValue(QStringLiteral("vpnKillSwitch")), opens);
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), opens ? 1 : 0);
    }

    void sharedDefaultsWriteThroughALeftoverLock_data()
    {
        QTest::addColumn<QByteArray>("lockContents");
        QTest::newRow("empty (killed while making it)") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\x01\x02 not a lock");
        QTest::newRow("of a dead process") << QByteArray("999999999\ncorvane\nnowhere\n");
    }

    void sharedDefaultsWriteThroughALeftoverLock()
    {
        // A run killed in the middle of a write leaves the lock behind; the
        // next write used to wait out the lock's 30-second stale time.
        QFETCH(QByteArray, lockContents);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(folder));
        QFile lock(SharedDefaults::filePath(folder, TunnelConfigurations::appGroup) + QStringLiteral(".lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(lockContents);
        lock.close();

        QElapsedTimer clock;
        clock.start();
        SharedDefaults(folder, TunnelConfigurations::appGroup).setValue(QStringLiteral("vpnKillSwitch"), true);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(SharedDefaults(folder, TunnelConfigurations::appGroup).boolValue(QStringLiteral("vpnKillSwitch")));
    }

    void x25519KeysFollowTheKnownVector()
    {
        // Alice's key pair of the X25519 reference test vectors.
        const auto key = X25519PrivateKey::fromRawRepresentation(
            QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
        QVERIFY(key);
        QCOMPARE(key->publicKeyRawRepresentation().toHex(),
                 QByteArray("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
        QVERIFY(!X25519PrivateKey::fromRawRepresentation(QByteArray(31, 'a')));
        QVERIFY(!X25519PrivateKey::fromRawRepresentation(QByteArray(33, 'a')));

        QByteArray raw(32, char(0xFF));
        X25519PrivateKey::clamp(raw);
        QCOMPARE(quint8(raw.at(0)), quint8(0xF8));
        QCOMPARE(quint8(raw.at(31)), quint8(0x7F));
        for (int i = 0; i < 8; ++i) {
            const auto generated = X25519PrivateKey::generate();
            QVERIFY(generated);
            QCOMPARE(quint8(generated->rawRepresentation().at(0)) & 0x07, 0);
            QCOMPARE(quint8(generated->rawRepresentation().at(31)) & 0xC0, 0x40);
        }
    }

    void fileSecretStoreIsOwnerOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secrets.json"));
        FileSecretStore store(path);
        QCOMPARE(store.readNow(QStringLiteral("s"), QStringLiteral("a")).status, SecretStore::Status::ItemNotFound);
        QCOMPARE(store.writeNow(QStringLiteral("s"), QStringLiteral("a"), QByteArray(32, '\0')).status,
                 SecretStore::Status::Success);
        QVERIFY(isOwnerOnly(path));
        QCOMPARE(FileSecretStore(path).readNow(QStringLiteral("s"), QStringLiteral("a")).data, QByteArray(32, '\0'));
        QCOMPARE(store.removeNow(QStringLiteral("s"), QStringLiteral("a")).status, SecretStore::Status::Success);
        QCOMPARE(store.readNow(QStringLiteral("s"), QStringLiteral("a")).status, SecretStore::Status::ItemNotFound);
    }

    void unavailableKeychainFallsBackToTheFileForTheRun()
    {
        QTemporaryDir dir;
        auto keychain = std::make_unique<AnsweringSecretStore>(SecretStore::Status::Unavailable);
        auto *keychainView = keychain.get();
        FallbackSecretStore store(std::move(keychain),
                                  std::make_unique<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))));
        const auto written = QCoro::waitFor(store.write(QStringLiteral("s"), QStringLiteral("a"), "value"));
        QCOMPARE(written.status, SecretStore::Status::Success);
        QVERIFY(store.usingFallback());
        const auto read = QCoro::waitFor(store.read(QStringLiteral("s"), QStringLiteral("a")));
        QCOMPARE(read.data, QByteArray("value"));
        QCOMPARE(keychainView->calls, 1); // not asked again
    }

    void slowKeychainIsNotAbandoned()
    {
        // An unlock prompt left open: the keychain may hold the item, and the
        // file store (which would say "not found") must not answer for it.
        QTemporaryDir dir;
        auto keychain = std::make_unique<AnsweringSecretStore>(SecretStore::Status::TimedOut);
        auto *keychainView = keychain.get();
        FallbackSecretStore store(std::move(keychain),
                                  std::make_unique<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))));
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("s"), QStringLiteral("a"))).status,
                 SecretStore::Status::TimedOut);
        QVERIFY(!store.usingFallback());
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("s"), QStringLiteral("a"))).status,
                 SecretStore::Status::TimedOut);
        QCOMPARE(keychainView->calls, 2); // asked again next time
    }

    void fileStoreThatCannotBeReadIsNotOverwritten()
    {
        // Too many open files is passing, not damage: the file is neither
        // moved aside nor replaced by a write holding only the new item.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secrets.json"));
        FileSecretStore store(path);
        QCOMPARE(store.writeNow(QStringLiteral("s"), QStringLiteral("a"), "kept").status, SecretStore::Status::Success);
        {
            const NoFreeDescriptors exhausted;
            QCOMPARE(store.readNow(QStringLiteral("s"), QStringLiteral("a")).status, SecretStore::Status::Failed);
            QCOMPARE(store.writeNow(QStringLiteral("s"), QStringLiteral("b"), "new").status,
                     SecretStore::Status::Failed);
        }
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")}).isEmpty());
        QCOMPARE(store.readNow(QStringLiteral("s"), QStringLiteral("a")).data, QByteArray("kept"));
        QCOMPARE(store.readNow(QStringLiteral("s"), QStringLiteral("b")).status, SecretStore::Status::ItemNotFound);
    }

    void privateFilesAreNeverWrittenThroughASymlink()
    {
        QTemporaryDir dir;
        const QString victim = dir.filePath(QStringLiteral("victim"));
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("untouched");
        file.close();
        QVERIFY(
            QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        const QString preferences = SystemServices::preferencesFilePath(dir.path());
        const QString secrets = SystemServices::secretsFilePath(dir.path());
        const QString sharedDir = SystemServices::sharedDefaultsDirectory(dir.path());
        const QString shared = SharedDefaults::filePath(sharedDir, TunnelConfigurations::appGroup);
        QVERIFY(QDir().mkpath(sharedDir));
        QVERIFY(QFile::link(victim, preferences));
        QVERIFY(QFile::link(victim, secrets));
        QVERIFY(QFile::link(victim, shared));

        HostFixture host(fastTunnel(), dir.path());
        QVERIFY(!host.seed(tunnelConfiguration()));
        QCOMPARE(FileSecretStore(secrets).writeNow(QStringLiteral("s"), QStringLiteral("a"), "x").status,
                 SecretStore::Status::Failed);
        const auto written = PrivateFile::write(preferences, "x");
        QVERIFY(!written);
        QVERIFY2(written.error().contains(QLatin1String("symbolic link")), qPrintable(written.error()));
        SharedDefaults(sharedDir, TunnelConfigurations::appGroup).setValue(QStringLiteral("vpnKillSwitch"), true);
        QVERIFY(!SharedDefaults(sharedDir, TunnelConfigurations::appGroup).isOpen());

        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("untouched"));
        QVERIFY(QFile::permissions(victim) & QFileDevice::ReadOther);
        QVERIFY(QFileInfo(preferences).isSymLink());
        QVERIFY(QFileInfo(shared).isSymLink());
    }

    void sharedDefaultsAreOwnerOnly()
    {
        QTemporaryDir dir;
        const QString path = SharedDefaults::filePath(dir.path(), TunnelConfigurations::appGroup);
        const QFile::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        for (int write = 0; write < 2; ++write) { // the first write and a rewrite
            SharedDefaults(dir.path(), TunnelConfigurations::appGroup).setValue(QStringLiteral("connected_on"), write);
            QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerOnly);
        }
        QCOMPARE(
            SharedDefaults(dir.path(), TunnelConfigurations::appGroup).value(QStringLiteral("connected_on")).toInt(),
            1);
    }

    void onlyAFewDamagedCopiesAreKeptAndOwnerOnly()
    {
        QTemporaryDir dir;
        const QString path = SystemServices::preferencesFilePath(dir.path());
        VpnPreferencesStore store(path);
        for (int i = 0; i < PrivateFile::maxDamagedCopies + 2; ++i) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"configurations\": [ broken " + QByteArray::number(i));
            file.close();
            QVERIFY(
                QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
            const auto result = store.read();
            QVERIFY(!result.error);
            QVERIFY(result.configurations.isEmpty());
        }
        const QFileInfoList copies = QDir(dir.path()).entryInfoList({QStringLiteral("vpn-preferences.json.damaged-*")});
        QCOMPARE(copies.size(), PrivateFile::maxDamagedCopies);
        for (const QFileInfo &copy : copies)
            QVERIFY2(isOwnerOnly(copy.filePath()), qPrintable(copy.fileName()));
    }

    void preferencesThatCannotBeReadAreAnErrorNotEmpty()
    {
        HostFixture host;
        QVERIFY(host.seed(tunnelConfiguration()));
        std::optional<SystemError> loadError;
        {
            const NoFreeDescriptors exhausted;
            loadError = host.preferencesStore->read().error;
        }
        QVERIFY(loadError);
        QCOMPARE(host.stored().size(), 1);
        QVERIFY(QDir(QFileInfo(host.preferencesStore->filePath()).path())
                    .entryList({QStringLiteral("*.damaged-*")})
                    .isEmpty());
    }

    void preferencesReadAgainOnlyWhenTheFileChanged()
    {
        HostFixture host;
        VpnConfiguration first = tunnelConfiguration();
        QVERIFY(host.seed(first));
        VpnPreferencesStore &store = *host.preferencesStore;
        const QString path = store.filePath();
        QCOMPARE(store.read().configurations.size(), 1);
        {
            // Unchanged since the last read: answered without opening it.
            const NoFreeDescriptors exhausted;
            const auto unchanged = store.read();
            QVERIFY(!unchanged.error);
            QCOMPARE(unchanged.configurations.size(), 1);
        }

        // Replaced by someone else (a new file renamed over it), same size.
        VpnConfiguration renamed = first;
        renamed.localizedDescription = QString(first.localizedDescription.size(), QLatin1Char('R'));
        const QByteArray replacement = VpnPreferencesStore::encode({renamed});
        QCOMPARE(replacement.size(), VpnPreferencesStore::encode({first}).size());
        const auto written = PrivateFile::write(path, replacement);
        QVERIFY2(written, qPrintable(written.error()));
        QCOMPARE(store.read().configurations.value(0).localizedDescription, renamed.localizedDescription);

        // Edited in place.
        VpnConfiguration edited = first;
        edited.localizedDescription = QStringLiteral("edited in place");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(VpnPreferencesStore::encode({edited}));
        file.close();
        QCOMPARE(store.read().configurations.value(0).localizedDescription, edited.localizedDescription);

        // Gone.
        QVERIFY(QFile::remove(path));
        QVERIFY(store.read().configurations.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHostStorage)
#include "tst_hoststorage.moc"
