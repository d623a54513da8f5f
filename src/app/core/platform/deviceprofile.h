#pragma once

namespace Corvane {

// What kind of device the application runs on.
struct DeviceProfile
{
    bool isTv = false;

    // On the desktop this is known at once, without asking the system.
    static DeviceProfile detect() { return {}; }
};

} // namespace Corvane
