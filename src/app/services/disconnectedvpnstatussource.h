#pragma once

#include "services/vpnstatussource.h"

namespace Corvane {

// Stand-in until a VPN service reports the real status: never connected.
class DisconnectedVpnStatusSource final : public Corvane::VpnStatusSource
{
public:
    VpnConnectionStatus status() const override { return VpnConnectionStatus::disconnected; }
    QCoro::Task<VpnConnectionStatus> refreshStatus() override { co_return VpnConnectionStatus::disconnected; }
};

} // namespace Corvane
