#include "processclock.h"

#include "processstarttime.h"

#include <QElapsedTimer>

#include <ctime>
#include <unistd.h>

namespace ProcessClock {
namespace {

QElapsedTimer &mainTimer()
{
    static QElapsedTimer timer;
    return timer;
}

std::optional<qint64> processStartMsSinceBoot()
{
    const auto ticks = processStartTicks(::getpid());
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!ticks || ticksPerSecond <= 0)
        return std::nullopt;
    return qint64(*ticks) * 1000 / ticksPerSecond;
}

} // namespace

void markMainEntered()
{
    mainTimer().start();
}

qint64 msSinceProcessStart()
{
    timespec now{};
    if (const auto start = processStartMsSinceBoot(); start && clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
        const qint64 nowMs = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
        if (nowMs >= *start)
            return nowMs - *start;
    }
    return mainTimer().isValid() ? mainTimer().elapsed() : 0;
}

double threadCpuMs()
{
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    return double(now.tv_sec) * 1000 + now.tv_nsec / 1e6;
}

} // namespace ProcessClock
