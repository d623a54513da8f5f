#pragma once

// Shared pieces of the host tests: the real system services in a temp dir,
// with fakes only for what is outside this machine (the extension approval
// flow and the desktop's URL handler).

#include "devicekeystore.h"
#include "hostmessenger.h"
#include "jsonvpnpreferences.h"
#include "simulatedtunnelproviderfactory.h"
#include "systemextensionactivator.h"
#include "systemservices.h"
#include "tunnelconfigurations.h"
#include "tunnelprovidermanager.h"
#include "urlopener.h"
#include "x25519privatekey.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// Records the requests; the test plays the system's part.
class FakeSystemExtensionManager : public SystemExtensionManager
{
public:
    void submitRequest(std::shared_ptr<SystemExtensionRequest> request) override { requests.append(request); }

    std::shared_ptr<SystemExtensionRequest> last() const { return requests.isEmpty() ? nullptr : requests.last(); }
    void needsApproval() { last()->delegate()->requestNeedsUserApproval(*last()); }
    void finish(SystemExtensionRequestDelegate::Result result = SystemExtensionRequestDelegate::Result::Completed)
    {
        last()->delegate()->requestDidFinish(*last(), result);
    }
    void fail(const SystemError &error) { last()->delegate()->requestDidFail(*last(), error); }

    QList<std::shared_ptr<SystemExtensionRequest>> requests;
};

class RecordingUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// The real file store, with switches for failures of the preferences service.
class SwitchablePreferencesStore : public VpnPreferencesStore
{
public:
    using VpnPreferencesStore::VpnPreferencesStore;

    ReadResult read() override
    {
        if (failReads)
            return {{}, SystemError::vpn(SystemError::ConfigurationReadWriteFailed, QStringLiteral("read refused"))};
        return VpnPreferencesStore::read();
    }
    std::optional<SystemError> write(const QList<VpnConfiguration> &configurations) override
    {
        if (failWrites)
            return SystemError::vpn(SystemError::ConfigurationUnknown, QStringLiteral("write refused"));
        return VpnPreferencesStore::write(configurations);
    }

    bool failReads = false;
    bool failWrites = false;
};

// One reply as the application receives it, and how many came.
struct Reply
{
    Corvane::MethodReply::Kind kind = Corvane::MethodReply::Kind::MissingHandler;
    QVariant value;
    QString code;
    QString message;
    QVariant details;
    int count = 0;
    qint64 elapsedMs = 0;

    QVariantMap map() const { return value.toMap(); }
    bool isSuccess() const { return count == 1 && kind == Corvane::MethodReply::Kind::Success; }
};

inline SimulatedTunnelBehaviour fastTunnel()
{
    SimulatedTunnelBehaviour behaviour;
    behaviour.handshakeMs = 50;
    behaviour.dropAfterMs = 300;
    behaviour.handshakeFailureMs = 400;
    return behaviour;
}

inline QString keyText(const X25519PrivateKey &key)
{
    return QString::fromLatin1(key.rawRepresentation().toBase64());
}

// A valid WireGuard provider configuration, as "connect" would write it.
inline QVariantMap wireGuardProviderConfiguration()
{
    const auto peer = X25519PrivateKey::generate();
    return {
        {QStringLiteral("protocol"), QStringLiteral("wireguard")},
        {QStringLiteral("groupIdentifier"), TunnelConfigurations::appGroup.toUtf8()},
        {DeviceKeyReference::referenceEntry, DeviceKeyReference::deviceKey},
        {QStringLiteral("wgAddress"), QStringLiteral("10.7.0.2/32")},
        {QStringLiteral("wgDns"), QStringLiteral("127.0.0.53")},
        {QStringLiteral("wgMtu"), QStringLiteral("1420")},
        {QStringLiteral("wgPeerPublicKey"), QString::fromLatin1(peer->publicKeyRawRepresentation().toBase64())},
        {QStringLiteral("wgEndpoint"), QStringLiteral("127.0.0.1:51820")},
        {QStringLiteral("wgAllowedIps"), QStringLiteral("0.0.0.0/0,::/0")},
        {QStringLiteral("wgKeepalive"), QStringLiteral("25")},
    };
}

inline VpnConfiguration tunnelConfiguration(
    const QString &providerIdentifier = TunnelConfigurations::providerBundleIdentifier,
    const QVariantMap &providerConfiguration = wireGuardProviderConfiguration())
{
    VpnConfiguration configuration;
    configuration.identifier = QUuid::createUuid();
    configuration.localizedDescription = QStringLiteral("Test VPN");
    configuration.enabled = true;
    TunnelProviderProtocol protocol;
    protocol.providerBundleIdentifier = providerIdentifier;
    protocol.serverAddress = QStringLiteral("127.0.0.1");
    protocol.providerConfiguration = providerConfiguration;
    configuration.tunnelProtocol = protocol;
    return configuration;
}

inline void armOnDemand(VpnConfiguration &configuration)
{
    configuration.onDemandEnabled = true;
    configuration.onDemandRules = {OnDemandRule::connectOnAnyInterface()};
}

// Runs the event loop until the callback fired or the time ran out.
template<typename Start>
bool waitForCallback(Start start, int timeoutMs = 5000)
{
    QEventLoop loop;
    bool done = false;
    start([&] {
        done = true;
        loop.quit();
    });
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done;
}

struct HostFixture
{
    explicit HostFixture(SimulatedTunnelBehaviour behaviour = fastTunnel(), const QString &existingDir = {})
        : dataDir(existingDir.isEmpty() ? temp.path() : existingDir)
    {
        auto extensions = std::make_unique<FakeSystemExtensionManager>();
        auto urls = std::make_unique<RecordingUrlOpener>();
        auto store = std::make_unique<SwitchablePreferencesStore>(SystemServices::preferencesFilePath(dataDir));
        extensionManager = extensions.get();
        urlOpener = urls.get();
        preferencesStore = store.get();
        SystemServices::Options options;
        options.dataDir = dataDir;
        options.providerBundleIdentifier = TunnelConfigurations::providerBundleIdentifier;
        options.tunnelBehaviour = behaviour;
        options.fileOnlySecrets = true;
        options.extensionManager = std::move(extensions);
        options.urlOpener = std::move(urls);
        options.preferencesStore = std::move(store);
        system = std::make_unique<SystemServices>(std::move(options));
        activator = std::make_unique<SystemExtensionActivator>(*extensionManager, *urlOpener,
                                                               TunnelConfigurations::providerBundleIdentifier);
        deviceKey = std::make_unique<DeviceKeyStore>(system->secretStore());
        preferences()->setPrivateKeySource(deviceKey->source());
    }

    JsonVpnPreferences *preferences() const { return system->jsonVpnPreferences(); }
    const QString &sharedDir() const { return system->sharedDefaultsDirectory(); }

    // Saves the configuration as it is; returns its manager.
    std::shared_ptr<TunnelProviderManager> seed(const VpnConfiguration &configuration)
    {
        auto manager = std::make_shared<TunnelProviderManager>(preferences(), configuration);
        bool saved = false;
        waitForCallback([&](auto done) {
            manager->saveToPreferences([&, done](const std::optional<SystemError> &error) {
                saved = !error;
                done();
            });
        });
        return saved ? manager : nullptr;
    }

    QList<VpnConfiguration> stored() const
    {
        return VpnPreferencesStore(preferencesStore->filePath()).read().configurations;
    }

    VpnConnection::Status statusOf(const QUuid &identifier) { return preferences()->connection(identifier)->status(); }

    // Sends a call the way the application does and waits for its reply;
    // keeps listening a little longer to catch a second reply.
    Reply call(const QString &channel, const QString &method, const QVariant &arguments = {}, int timeoutMs = 8000)
    {
        auto reply = std::make_shared<Reply>();
        QElapsedTimer clock;
        clock.start();
        messenger.send(channel, method, arguments, [reply, clock](const Corvane::MethodReply &received) {
            if (reply->count++ == 0) {
                reply->kind = received.kind;
                reply->value = received.value;
                reply->code = received.code;
                reply->message = received.message;
                reply->details = received.details;
                reply->elapsedMs = clock.elapsed();
            }
        });
        (void)QTest::qWaitFor([&] { return reply->count > 0; }, timeoutMs);
        QTest::qWait(20);
        return *reply;
    }

    QTemporaryDir temp;
    QString dataDir;
    FakeSystemExtensionManager *extensionManager = nullptr;
    RecordingUrlOpener *urlOpener = nullptr;
    SwitchablePreferencesStore *preferencesStore = nullptr;
    std::unique_ptr<SystemServices> system;
    std::unique_ptr<SystemExtensionActivator> activator;
    std::unique_ptr<DeviceKeyStore> deviceKey;
    Corvane::HostMessenger messenger;
};
