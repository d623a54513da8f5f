#include "processclock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>

#include <ctime>
#include <unistd.h>

namespace ProcessClock {
namespace {

QElapsedTimer &mainTimer()
{
    static QElapsedTimer timer;
    return timer;
}

// /proc/self/stat field 22 is the start time in clock ticks after boot.
std::optional<qint64> processStartMsSinceBoot()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces; fields resume after its closing ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    constexpr int startTimeIndex = 22 - 3;
    if (fields.size() <= startTimeIndex)
        return std::nullopt;
    bool ok = false;
    const qint64 ticks = fields[startTimeIndex].toLongLong(&ok);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!ok || ticksPerSecond <= 0)
        return std::nullopt;
    return ticks * 1000 / ticksPerSecond;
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
