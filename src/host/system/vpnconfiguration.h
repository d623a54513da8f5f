#pragma once

#include "ondemandrule.h"
#include "tunnelproviderprotocol.h"

#include <QJsonObject>
#include <QUuid>

#include <optional>

// One VPN configuration of the application as the preferences keep it.
struct VpnConfiguration
{
    QUuid identifier;
    QString localizedDescription;
    bool enabled = false;
    bool onDemandEnabled = false;
    OnDemandRules onDemandRules;
    // Set when the protocol is a tunnel-provider protocol.
    std::optional<TunnelProviderProtocol> tunnelProtocol;
    // A protocol of another kind, kept as it was stored so that saving the
    // configuration does not lose it.
    QJsonObject otherProtocol;

    // Connect-on-demand is on and there is at least one rule, all of which connect.
    bool onDemandConnects() const
    {
        if (!onDemandEnabled || onDemandRules.isEmpty())
            return false;
        for (const OnDemandRule &rule : onDemandRules) {
            if (rule.action != OnDemandRule::Action::Connect)
                return false;
        }
        return true;
    }

    bool operator==(const VpnConfiguration &) const = default;
};
