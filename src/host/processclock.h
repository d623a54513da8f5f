#pragma once

#include <QtGlobal>

// Time since the process started, including the dynamic loader's work before
// main(). Falls back to the time since markMainEntered() where the system does
// not tell the process start.
namespace ProcessClock {

void markMainEntered();
qint64 msSinceProcessStart();
// CPU time of the calling thread so far; on the main thread this includes
// the dynamic loader's work. What a start costs the UI thread, whatever other
// processes on a loaded machine take meanwhile.
double threadCpuMs();

} // namespace ProcessClock
