#pragma once

#include <QString>

#include <map>

// CPU time of running processes, thread by thread, read from /proc. It
// counts nanoseconds (schedstat): /proc/<pid>/stat's clock ticks (10 ms)
// are too coarse for an idle figure of a few milliseconds a second.
namespace ProcessCpu {

struct Thread
{
    QString name;
    double seconds = 0;
};

// Every thread of the process so far, by thread id; empty for a process
// that is gone. Thread ids are unique across processes, so readings of
// several processes can be merged.
using Reading = std::map<qint64, Thread>;
Reading read(qint64 pid);
void merge(Reading *into, const Reading &other);

// CPU seconds spent between two readings, summed by thread name. A thread
// that ended meanwhile (an idle pool worker) is left out.
std::map<QString, double> spentByName(const Reading &before, const Reading &after);
double total(const std::map<QString, double> &byName);
// How often each thread of the process was switched out so far (voluntary
// and not), by thread id: each is a wake-up of that thread.
using Switches = std::map<qint64, qint64>;
Switches contextSwitches(qint64 pid);
// Wake-ups between two readings; a thread that ended meanwhile is left out.
qint64 wakeupsBetween(const Switches &before, const Switches &after);
// Proportional set size (/proc/<pid>/smaps_rollup) in MiB, -1 when unknown.
double pssMb(qint64 pid);
// Its anonymous memory (heap, stacks, graphics buffers) in MiB, -1 when
// unknown: unlike PSS, not moved by other processes that share its libraries.
double anonymousMb(qint64 pid);

// " name 1.2 ms name 0.4 ms" for the threads that spent any.
QString describe(const std::map<QString, double> &byName);

} // namespace ProcessCpu
