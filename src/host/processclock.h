#pragma once

#include <QtGlobal>

// Time since the process started, including the dynamic loader's work before
// main(). Falls back to the time since markMainEntered() where the system does
// not tell the process start.
namespace ProcessClock {

void markMainEntered();
qint64 msSinceProcessStart();

} // namespace ProcessClock
