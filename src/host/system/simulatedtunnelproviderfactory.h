#pragma once

#include "simulatedtunnelbehaviour.h"
#include "tunnelproviderfactory.h"

#include <QString>

// Runs the simulated WireGuard provider for one provider bundle identifier.
// The behaviour comes from the constructor (or setBehaviour); a control file,
// when it exists at the start of a tunnel, overrides it, so a running
// process can be switched between tunnels.
class SimulatedTunnelProviderFactory final : public TunnelProviderFactory
{
public:
    SimulatedTunnelProviderFactory(QString providerBundleIdentifier, QString sharedDefaultsDirectory,
                                   SimulatedTunnelBehaviour behaviour, QString controlFilePath = {});

    bool canRun(const QString &providerBundleIdentifier) const override;
    Created createProvider(const TunnelProviderProtocol &protocol) override;

    void setBehaviour(const SimulatedTunnelBehaviour &behaviour) { m_behaviour = behaviour; }
    SimulatedTunnelBehaviour behaviour() const;

private:
    QString m_providerBundleIdentifier;
    QString m_sharedDefaultsDirectory;
    SimulatedTunnelBehaviour m_behaviour;
    QString m_controlFilePath;
    bool m_tunnelDropped = false; // for "fail-reconnect": every start after a drop fails
};
