#pragma once

namespace Corvane {

// Which family of system VPN behaviour the host offers. Declaration order
// matters (`ios` first).
//   ios      the operating system keeps the tunnel and its on-demand rules:
//            it reconnects by itself even while the application is closed
//   android  always-on VPN and lockdown live in the system's settings
//   desktop  on-demand rules and a kill switch kept by the host program:
//            it reconnects while the application runs, and quitting it
//            stops the tunnel (the Linux host)
enum class VpnControlKind { ios, android, desktop };

} // namespace Corvane
