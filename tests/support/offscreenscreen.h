#pragma once

#include <QString>

// The offscreen platform with a screen of a known size, for the programs a
// test starts (QT_QPA_PLATFORM). Its own default screen is 800x600, smaller
// than the main window, which is fitted to its screen.
namespace OffscreenScreen {

// A desktop's 1920x1080 screen: the main window opens at its own size.
QString desktop();
// A 1440x900 laptop screen; at QT_SCALE_FACTOR=1.5 it is 960x600 logical pixels.
QString laptop();

} // namespace OffscreenScreen
