#pragma once

#include "services/vpnstatussource.h"

// Stand-in until a VPN service reports the real status: never connected.
class DisconnectedVpnStatusSource final : public VpnStatusSource
{
public:
    VpnConnectionStatus status() const override { return VpnConnectionStatus::disconnected; }
    QCoro::Task<VpnConnectionStatus> refreshStatus() override { co_return VpnConnectionStatus::disconnected; }
};
