#pragma once

#include "models/vpnenums.h"

#include <QCoroTask>

namespace Corvane {

// What the position lookup needs to know about the tunnel: a lookup made
// through it would report the VPN server's location instead of the user's.
class VpnStatusSource
{
public:
    virtual ~VpnStatusSource() = default;

    virtual VpnConnectionStatus status() const = 0;
    // Asks the engine again and returns the status it reports now.
    virtual QCoro::Task<VpnConnectionStatus> refreshStatus() = 0;
};

} // namespace Corvane
