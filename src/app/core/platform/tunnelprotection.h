#pragma once

#include "core/platform/vpncontrolkind.h"

namespace Corvane {

// What the host's tunnels really do. A host whose tunnels only simulate a
// connection (a demo without the privileged tunnel service) registers one
// with simulated set, and the VPN screen tells the user that traffic is not
// protected. Without a registration the tunnels are taken as real.
struct TunnelProtection
{
    bool simulated = false;
    // The host's tunnels block traffic outside them when the user's kill
    // switch is on (a desktop host then offers the switch).
    bool enforcesKillSwitch = false;
    // The family of system VPN control the host's channels offer.
    VpnControlKind controlKind = VpnControlKind::ios;
};

} // namespace Corvane
