#pragma once

#include "tunnelproviderfactory.h"

#include <QList>
#include <QString>

class ServiceTunnelProvider;

// Runs the real WireGuard provider (ServiceTunnelProvider) for one provider
// bundle identifier, through the tunnel service at socketPath. At its
// creation it asks the service for this user's running tunnels, which the
// configurations then adopt by their fingerprint.
class ServiceTunnelProviderFactory final : public TunnelProviderFactory
{
public:
    ServiceTunnelProviderFactory(QString providerBundleIdentifier, QString socketPath, QString sharedDefaultsDirectory);

    bool canRun(const QString &providerBundleIdentifier) const override;
    Created createProvider(const TunnelProviderProtocol &protocol) override;
    std::optional<Adopted> adoptRunning(const TunnelProviderProtocol &protocol) override;
    void endUnclaimed() override;
    void releaseHeld() override;

    // Asks the service to stop every tunnel of this user; how many it
    // stopped, none when the service did not answer.
    static std::optional<int> stopAllOf(const QString &socketPath);

private:
    struct Running
    {
        QString name;
        QByteArray fingerprint;
        QDateTime since;
        bool killSwitch = false;
    };
    static std::optional<QList<Running>> listRunning(const QString &socketPath);
    static bool stop(const QString &socketPath, const QString &name);
    std::unique_ptr<ServiceTunnelProvider> makeProvider(const WireGuardProviderConfiguration &configuration);

    QString m_providerBundleIdentifier;
    QString m_socketPath;
    QString m_sharedDefaultsDirectory;
    QList<Running> m_unclaimed;
    QString m_held;
};
