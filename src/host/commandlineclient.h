#pragma once

#include <optional>

// A launch that only talks to the running application ("--status",
// "--connect", "--disconnect") or answers by itself ("--help", "--version").
// It runs on a core application: no display, no window system, so it works
// from a terminal, over SSH or in a script.
namespace CommandLineClient {

// The launch's exit status when its arguments ask for the command line;
// none when this launch is the application (or brings it forward).
std::optional<int> runIfAsked(int argc, char *argv[]);

} // namespace CommandLineClient
