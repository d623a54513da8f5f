#pragma once

#include "corvaneappexport.h"

namespace Corvane {

// Starts the application when the user logs in to the desktop session. The
// host registers it where the platform offers such a list; without one the
// launch-on-startup switch only keeps the user's wish.
class CORVANE_APP_EXPORT LaunchOnStartup
{
public:
    virtual ~LaunchOnStartup() = default;

    // The session starts the application at log-in.
    virtual bool isEnabled() const = 0;
    // Adds or removes the application's entry; false when that failed.
    virtual bool setEnabled(bool enabled) = 0;
};

} // namespace Corvane
