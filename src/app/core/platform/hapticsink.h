#pragma once

namespace Corvane {

// The device's haptic feedback. Desktops have none; the host registers a
// sink only where hardware exists.
class HapticSink
{
public:
    enum class Feedback { lightImpact, mediumImpact, heavyImpact, selectionClick, vibrate };

    virtual ~HapticSink() = default;
    virtual void perform(Feedback feedback) = 0;
};

} // namespace Corvane
