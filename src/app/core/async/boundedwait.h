#pragma once

#include <QCoroTask>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

namespace Corvane {

// Waiting for a reply or a process with a time limit.
//
// The limit stops the work itself (the reply is aborted, the process killed)
// and the only thing ever awaited is the object's own end signal. A timed
// signal wait must not be used here: in QCoro 0.8 its timer is touched by a
// queued end signal after the waiter has been freed, which crashes when a
// reply is aborted (for instance by a connection reset) in the same pass of
// the event loop as its time-out.
namespace BoundedWait {

// Resumes the waiter on the object's end signal or, when the object is
// deleted first, right after that deletion (queued: the waiter's owner may
// be the one being destroyed). A plain signal wait never resumes for a
// deleted object and its coroutine frame would stay suspended for good.
template<typename T, typename EndSignal>
class EndOrDeletion
{
public:
    EndOrDeletion(T *object, EndSignal endSignal)
        : m_object(object)
        , m_endSignal(endSignal)
    {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        auto state = std::make_shared<State>();
        state->waiter = waiter;
        state->ended = QObject::connect(m_object, m_endSignal, [state] { resume(state); });
        state->deleted = QObject::connect(m_object, &QObject::destroyed,
                                          [state] { QTimer::singleShot(0, [state] { resume(state); }); });
    }

    void await_resume() const noexcept {}

private:
    struct State
    {
        std::coroutine_handle<> waiter;
        QMetaObject::Connection ended;
        QMetaObject::Connection deleted;
        bool resumed = false;
    };

    static void resume(const std::shared_ptr<State> &state)
    {
        if (state->resumed)
            return;
        state->resumed = true;
        QObject::disconnect(state->ended);
        QObject::disconnect(state->deleted);
        state->waiter.resume();
    }

    T *m_object;
    EndSignal m_endSignal;
};

// How a bounded wait ended.
enum class Ending {
    finished, // the work ended by itself, or someone else stopped it
    timedOut, // the limit ran out and stopped the work
    gone,     // the object was deleted while waited for
};

namespace detail {

template<typename T, typename EndSignal, typename IsDone, typename Stop>
QCoro::Task<Ending> untilEnd(T *object, EndSignal endSignal, std::chrono::milliseconds limit, IsDone isDone, Stop stop)
{
    if (!object)
        co_return Ending::gone;
    QPointer<T> guard(object);
    auto timedOut = std::make_shared<bool>(false);
    QPointer<QTimer> timer;
    if (limit >= std::chrono::milliseconds::zero() && !isDone(object)) {
        timer = new QTimer(object);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, object, [object, timedOut, isDone, stop] {
            if (isDone(object))
                return;
            *timedOut = true;
            stop(object);
        });
        timer->start(limit);
    }
    if (!isDone(object))
        co_await EndOrDeletion<T, EndSignal>(object, endSignal);
    if (!guard)
        co_return Ending::gone;
    delete timer.data();
    co_return *timedOut ? Ending::timedOut : Ending::finished;
}

} // namespace detail

// Waits until `reply` has finished; after `limit` (negative: none) it is
// aborted. The reply stays owned by the caller.
inline QCoro::Task<Ending> reply(QNetworkReply *reply, std::chrono::milliseconds limit)
{
    return detail::untilEnd(
        reply, &QNetworkReply::finished, limit, [](QNetworkReply *r) { return r->isFinished(); },
        [](QNetworkReply *r) { r->abort(); });
}

// Waits until a started `process` has ended; after `limit` it is killed.
inline QCoro::Task<Ending> process(QProcess *process, std::chrono::milliseconds limit)
{
    return detail::untilEnd(
        process, &QProcess::finished, limit, [](QProcess *p) { return p->state() == QProcess::NotRunning; },
        [](QProcess *p) { p->kill(); });
}

} // namespace BoundedWait

} // namespace Corvane
