#pragma once

#include "services/vpnengine.h"

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace Corvane {

// Before WireGuard takes over from a running OpenVPN tunnel: asks the OpenVPN
// engine for its stage until it is down (or failed, or the wait ran out),
// then lets the system settle. `alive` says the owner still exists.
namespace OpenVpnStopWait {

struct Timing
{
    std::chrono::milliseconds wait;
    std::chrono::milliseconds poll;
    std::chrono::milliseconds settle;
};

QCoro::Task<> run(VpnEngine *engine, Timing timing, std::function<bool()> alive);

} // namespace OpenVpnStopWait

} // namespace Corvane
