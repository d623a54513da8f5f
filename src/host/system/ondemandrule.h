#pragma once

#include <QList>

// One connect-on-demand rule of a VPN configuration: what the system does
// when the rule's interface type matches the current network.
struct OnDemandRule
{
    enum class Action { Connect, Disconnect, EvaluateConnection, Ignore };
    enum class InterfaceType { Any, Ethernet, WiFi, Cellular };

    Action action = Action::Connect;
    InterfaceType interfaceTypeMatch = InterfaceType::Any;

    static OnDemandRule connectOnAnyInterface() { return {Action::Connect, InterfaceType::Any}; }

    bool operator==(const OnDemandRule &) const = default;
};

using OnDemandRules = QList<OnDemandRule>;
