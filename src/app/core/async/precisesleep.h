#pragma once

#include <QCoroTimer>
#include <QTimer>

#include <chrono>

namespace Corvane {

// A pause that never ends early. QCoro::sleepFor runs an ordinary timer,
// which is coarse and may fire a few percent early: a 300 ms pause then
// lasts 285 ms, and a poll that should land just after an event lands just
// before it.
inline QCoro::Task<> preciseSleep(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await timer;
}

} // namespace Corvane
