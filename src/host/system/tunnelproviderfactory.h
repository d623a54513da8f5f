#pragma once

#include "systemerror.h"
#include "tunnelprovider.h"
#include "tunnelproviderprotocol.h"
#include "wireguardproviderconfiguration.h"

#include <QDateTime>

#include <memory>
#include <optional>

// Finds and creates the tunnel provider that a configuration names.
class TunnelProviderFactory
{
public:
    struct Created
    {
        std::unique_ptr<TunnelProvider> provider;
        std::optional<SystemError> error; // set when provider is null
    };

    virtual ~TunnelProviderFactory() = default;

    // Whether a provider with this bundle identifier can run on this machine.
    virtual bool canRun(const QString &providerBundleIdentifier) const = 0;
    virtual Created createProvider(const TunnelProviderProtocol &protocol) = 0;

    // The provider of a tunnel of this configuration that runs already (a
    // former run of the host started it), taken over, with the time it came
    // up; none when there is none.
    struct Adopted
    {
        std::unique_ptr<TunnelProvider> provider;
        QDateTime connectedDate;
    };
    virtual std::optional<Adopted> adoptRunning(const TunnelProviderProtocol &protocol)
    {
        Q_UNUSED(protocol)
        return std::nullopt;
    }
    // Ends the running tunnels of this user that no configuration took over.
    virtual void endUnclaimed() {}
    // Ends what a dropped tunnel still holds (its kill switch), if anything:
    // the user disconnected while it was down.
    virtual void releaseHeld() {}

protected:
    // The checked WireGuard settings of a protocol that names this provider,
    // or the error a start reports.
    struct Checked
    {
        std::optional<WireGuardProviderConfiguration> configuration;
        std::optional<SystemError> error; // set when configuration is none
    };
    Checked checkedConfiguration(const TunnelProviderProtocol &protocol) const;
};
