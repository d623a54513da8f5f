#pragma once

#include <QtGlobal>

#include <sys/types.h>

#include <optional>

// When a process started, in clock ticks after boot (field 22 of
// /proc/<pid>/stat): with the pid it names one process, even once the pid
// is used again.
std::optional<quint64> processStartTicks(pid_t pid);
