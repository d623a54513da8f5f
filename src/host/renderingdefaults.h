#pragma once

// Settings of the graphics stack chosen before the first window, each only
// where the user's environment does not choose already.
namespace RenderingDefaults {

// Mesa's software rasteriser (llvmpipe: no graphics card, a virtual machine,
// a remote or virtual X server) starts a thread per core and wakes every one
// of them for each frame, however little changed. Our scenes are flat and
// small: drawn on the render thread itself they cost less than the hand-over,
// and a once-a-second text no longer wakes a dozen threads. Drivers of real
// graphics cards ignore the setting.
void apply();

} // namespace RenderingDefaults
