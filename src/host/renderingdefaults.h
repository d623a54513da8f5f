#pragma once

// Settings of the graphics stack chosen before the first window.
namespace RenderingDefaults {

// Mesa's software rasteriser (llvmpipe: no graphics card, a virtual machine,
// a remote or virtual X server) starts a thread per core and wakes every one
// of them for each frame, however little changed. Our scenes are flat and
// small: drawn on the render thread itself they cost less than the hand-over,
// and a once-a-second text no longer wakes a dozen threads. Only where the
// environment does not set it; drivers of real graphics cards ignore it.
// The screens are flat and clip only to rectangles (the software renderer,
// which has neither, draws them the same): windows get no depth or stencil
// buffer, one buffer less to test and write for every pixel of every frame,
// and Qt Quick is told so.
void apply();

} // namespace RenderingDefaults
