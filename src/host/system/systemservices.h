#pragma once

#include "simulatedtunnelbehaviour.h"
#include "systemextensionmanager.h"
#include "urlopener.h"
#include "vpnpreferencesstore.h"

#include <QObject>
#include <QString>

#include <memory>

class JsonVpnPreferences;
class OnDemandMonitor;
class SecretStore;
class SimulatedTunnelProviderFactory;
class TunnelProviderFactory;
class VpnPreferences;

// The system services the host uses, standing in for the operating system's
// VPN, extension and keychain services, with every file under one data dir.
// Tests replace single parts through Options.
class SystemServices : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString dataDir;
        // The tunnel provider that ships with the application.
        QString providerBundleIdentifier;
        SimulatedTunnelBehaviour tunnelBehaviour;
        // Keychain items only in the private file (tests: never ask a real
        // keychain service).
        bool fileOnlySecrets = false;
        QString keychainServiceSuffix;
        // The privileged tunnel service's socket: when a service answers
        // there, tunnels are real; else (or when empty) simulated.
        QString tunnelServiceSocket;
        // Each null part gets the standard one.
        std::unique_ptr<VpnPreferencesStore> preferencesStore;
        std::unique_ptr<SystemExtensionManager> extensionManager;
        std::unique_ptr<UrlOpener> urlOpener;
    };

    explicit SystemServices(Options options, QObject *parent = nullptr);
    ~SystemServices() override;

    static inline const char tunnelServiceSocketVariable[] = "CORVANE_TUNNEL_SERVICE_SOCKET";

    // Options for a normal run: the simulated tunnel's behaviour comes from
    // CORVANE_SIMULATED_TUNNEL, the tunnel service's socket from
    // CORVANE_TUNNEL_SERVICE_SOCKET (set but empty: always simulated).
    // The tunnel service's socket this run uses; empty: simulated tunnels.
    static QString tunnelServiceSocket();
    static Options standardOptions(const QString &dataDir, const QString &providerBundleIdentifier,
                                   const QString &keychainServiceSuffix);

    VpnPreferences *vpnPreferences() const;
    JsonVpnPreferences *jsonVpnPreferences() const { return m_preferences.get(); }
    SimulatedTunnelProviderFactory &tunnelProviders() const { return *m_providers; }
    // The provider tunnels run on: the tunnel service's, else the simulated one.
    TunnelProviderFactory &activeTunnelProviders() const;
    // True when no tunnel protects any traffic.
    bool tunnelIsSimulated() const { return !m_serviceProviders; }
    SecretStore &secretStore() const { return *m_secrets; }
    SystemExtensionManager &extensionManager() const { return *m_extensions; }
    UrlOpener &urlOpener() const { return *m_urls; }
    const QString &sharedDefaultsDirectory() const { return m_sharedDefaultsDirectory; }

    static QString preferencesFilePath(const QString &dataDir);
    static QString secretsFilePath(const QString &dataDir);
    static QString sharedDefaultsDirectory(const QString &dataDir);
    static QString tunnelControlFilePath(const QString &dataDir);

private:
    QString m_sharedDefaultsDirectory;
    // Declared in the order they depend on each other; destroyed backwards.
    std::unique_ptr<SimulatedTunnelProviderFactory> m_providers;
    std::unique_ptr<TunnelProviderFactory> m_serviceProviders; // null: simulated
    std::unique_ptr<SystemExtensionManager> m_extensions;
    std::unique_ptr<UrlOpener> m_urls;
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<JsonVpnPreferences> m_preferences;
    std::unique_ptr<OnDemandMonitor> m_onDemand;
};
