#include "processcpu.h"

#include <QDir>
#include <QFile>

namespace ProcessCpu {

Reading read(qint64 pid)
{
    Reading threads;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        if (!schedstat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
            continue;
        // The first field is the time spent on a processor, in nanoseconds.
        threads[task.toLongLong()] = {QString::fromUtf8(comm.readAll().trimmed()),
                                      schedstat.readAll().split(' ').value(0).toLongLong() / 1e9};
    }
    return threads;
}

void merge(Reading *into, const Reading &other)
{
    into->insert(other.cbegin(), other.cend());
}

std::map<QString, double> spentByName(const Reading &before, const Reading &after)
{
    std::map<QString, double> spent;
    for (const auto &[tid, thread] : after) {
        const auto earlier = before.find(tid);
        spent[thread.name] += thread.seconds - (earlier == before.end() ? 0.0 : earlier->second.seconds);
    }
    return spent;
}

double total(const std::map<QString, double> &byName)
{
    double sum = 0;
    for (const auto &[name, seconds] : byName)
        sum += seconds;
    return sum;
}

Switches contextSwitches(qint64 pid)
{
    Switches switches;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + QLatin1Char('/') + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                switches[task.toLongLong()] += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return switches;
}

qint64 wakeupsBetween(const Switches &before, const Switches &after)
{
    qint64 wakeups = 0;
    for (const auto &[tid, count] : after) {
        const auto earlier = before.find(tid);
        wakeups += count - (earlier == before.end() ? 0 : earlier->second);
    }
    return wakeups;
}

namespace {

double rollupFigureMb(qint64 pid, const QByteArray &field)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).simplified().split(' ').value(0).toLongLong() / 1024.0;
    }
    return -1;
}

} // namespace

double pssMb(qint64 pid)
{
    return rollupFigureMb(pid, "Pss");
}

double anonymousMb(qint64 pid)
{
    return rollupFigureMb(pid, "Anonymous");
}

QString describe(const std::map<QString, double> &byName)
{
    QString text;
    for (const auto &[name, seconds] : byName) {
        if (seconds > 0)
            text += QStringLiteral(" %1 %2 ms").arg(name, QString::number(seconds * 1000, 'f', 1));
    }
    return text;
}

} // namespace ProcessCpu
