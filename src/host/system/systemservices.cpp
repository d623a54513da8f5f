#include "systemservices.h"

#include "desktopurlopener.h"
#include "fallbacksecretstore.h"
#include "filesecretstore.h"
#include "jsonvpnpreferences.h"
#include "keychainsecretstore.h"
#include "sessionkeyring.h"
#include "localsystemextensionmanager.h"
#include "ondemandmonitor.h"
#include "servicetunnelproviderfactory.h"
#include "simulatedtunnelproviderfactory.h"
#include "tunnelprotocol.h"
#include "tunnelserviceclient.h"

#include <QDebug>
#include <QDir>

#include <chrono>

namespace {

// A service that is there answers at once; this only bounds a hung one.
constexpr std::chrono::milliseconds tunnelServiceProbeLimit{1000};
// The device key is read on every connect: a locked keyring that nobody
// unlocks falls back to the file store soon.
constexpr std::chrono::milliseconds keychainLimit{2000};

} // namespace

SystemServices::SystemServices(Options options, QObject *parent)
    : QObject(parent)
    , m_sharedDefaultsDirectory(sharedDefaultsDirectory(options.dataDir))
{
    QDir().mkpath(options.dataDir);
    m_providers = std::make_unique<SimulatedTunnelProviderFactory>(options.providerBundleIdentifier,
                                                                   m_sharedDefaultsDirectory, options.tunnelBehaviour,
                                                                   tunnelControlFilePath(options.dataDir));
    if (!options.tunnelServiceSocket.isEmpty()
        && TunnelServiceClient::probe(options.tunnelServiceSocket, tunnelServiceProbeLimit)) {
        qDebug().noquote() << "[Tunnel] tunnels run through the tunnel service at" << options.tunnelServiceSocket;
        m_serviceProviders = std::make_unique<ServiceTunnelProviderFactory>(
            options.providerBundleIdentifier, options.tunnelServiceSocket, m_sharedDefaultsDirectory);
    } else {
        qDebug().noquote() << "[Tunnel] no tunnel service answers"
                           << (options.tunnelServiceSocket.isEmpty()
                                   ? QStringLiteral("(none configured)")
                                   : QStringLiteral("at ") + options.tunnelServiceSocket)
                           << "- tunnels are SIMULATED: no traffic is protected";
    }
    m_extensions = options.extensionManager ? std::move(options.extensionManager)
                                            : std::make_unique<LocalSystemExtensionManager>(activeTunnelProviders());
    m_urls = options.urlOpener ? std::move(options.urlOpener) : std::make_unique<DesktopUrlOpener>();
    auto files = std::make_unique<FileSecretStore>(secretsFilePath(options.dataDir));
    if (options.fileOnlySecrets)
        m_secrets = std::move(files);
    else {
        SessionKeyring::Options keyring;
        keyring.limit = keychainLimit;
        m_secrets = std::make_unique<FallbackSecretStore>(
            std::make_unique<KeychainSecretStore>(std::make_shared<SessionKeyring>(keyring),
                                                  options.keychainServiceSuffix),
            std::move(files));
    }
    auto store = options.preferencesStore ? std::move(options.preferencesStore)
                                          : std::make_unique<VpnPreferencesStore>(preferencesFilePath(options.dataDir));
    m_preferences = std::make_unique<JsonVpnPreferences>(std::move(store), activeTunnelProviders());
    m_preferences->adoptRunningTunnels();
    m_onDemand = std::make_unique<OnDemandMonitor>(*m_preferences);
}

SystemServices::~SystemServices() = default;

QString SystemServices::tunnelServiceSocket()
{
    return qEnvironmentVariableIsSet(tunnelServiceSocketVariable) ? qEnvironmentVariable(tunnelServiceSocketVariable)
                                                                  : TunnelProtocol::defaultSocketPath;
}

SystemServices::Options SystemServices::standardOptions(const QString &dataDir, const QString &providerBundleIdentifier,
                                                        const QString &keychainServiceSuffix)
{
    Options options;
    options.dataDir = dataDir;
    options.providerBundleIdentifier = providerBundleIdentifier;
    options.keychainServiceSuffix = keychainServiceSuffix;
    options.tunnelServiceSocket = tunnelServiceSocket();
    const QString behaviour = qEnvironmentVariable(SimulatedTunnelBehaviour::environmentVariable);
    if (!behaviour.isEmpty()) {
        qDebug().noquote() << "[Tunnel] simulated tunnel behaviour:" << behaviour.left(200);
        options.tunnelBehaviour = SimulatedTunnelBehaviour::parse(behaviour);
    }
    return options;
}

TunnelProviderFactory &SystemServices::activeTunnelProviders() const
{
    if (m_serviceProviders)
        return *m_serviceProviders;
    return *m_providers;
}

VpnPreferences *SystemServices::vpnPreferences() const
{
    return m_preferences.get();
}

QString SystemServices::preferencesFilePath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("vpn-preferences.json"));
}

QString SystemServices::secretsFilePath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("host-secrets.json"));
}

QString SystemServices::sharedDefaultsDirectory(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("shared-defaults"));
}

QString SystemServices::tunnelControlFilePath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("simulated-tunnel.conf"));
}
