#pragma once

#include "services/vpnsystemcontrol.h"

#include <QMetaType>

namespace Corvane {

// The two connection options as the system and the stored wishes agree on
// them, read by the VPN options section before it shows or changes them.
struct VpnOptions
{
    Q_GADGET
    Q_PROPERTY(bool paused MEMBER paused)
    Q_PROPERTY(bool armed MEMBER armed)

public:
    // Auto-connect is on but paused because the user pressed Disconnect.
    bool paused = false;
    // Auto-connect is on and the system's on-demand rule is active now.
    bool armed = false;
    // The system state as read.
    VpnSystemState systemState;

    bool operator==(const VpnOptions &) const = default;
};

} // namespace Corvane

Q_DECLARE_METATYPE(Corvane::VpnOptions)
