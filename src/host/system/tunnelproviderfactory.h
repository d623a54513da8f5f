#pragma once

#include "systemerror.h"
#include "tunnelprovider.h"
#include "tunnelproviderprotocol.h"
#include "wireguardproviderconfiguration.h"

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
