#pragma once

#include "core/async/firstanswer.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace Corvane {

// One run of an operation, shared by every caller that asks while it runs:
// the first caller starts it, the others wait for the same result. Once it
// has ended, the next caller starts a new run. The holder may be destroyed
// while a run is in flight; its callers still get the result.
template<typename T>
class SingleFlight
{
public:
    using Start = std::function<QCoro::Task<T>()>;

    // Joins the run in flight, or starts one with `start`.
    QCoro::Task<T> run(Start start)
    {
        if (!m_state->inFlight) {
            const FirstAnswer<T> answer;
            m_state->inFlight = answer.future();
            const quint64 run = ++m_state->runs;
            drive(start(), answer, m_state, run);
        }
        // A run that ended at once has already left the slot for the next one.
        const QFuture<T> shared = m_state->inFlight ? *m_state->inFlight : m_state->lastResult;
        if constexpr (std::is_void_v<T>) {
            co_await shared;
        } else {
            co_return co_await shared;
        }
    }

    bool isRunning() const { return m_state->inFlight.has_value(); }
    // Lets the next caller start a new run; callers of the old one still get its result.
    void forget() { m_state->inFlight.reset(); }

private:
    struct State
    {
        std::optional<QFuture<T>> inFlight;
        // The run that ended last, for a run that ended before its caller waited.
        QFuture<T> lastResult;
        quint64 runs = 0;
    };

    static QCoro::Task<> drive(QCoro::Task<T> work, FirstAnswer<T> answer, std::weak_ptr<State> weak, quint64 run)
    {
        const auto leave = [&weak, &answer, run] {
            if (const std::shared_ptr<State> state = weak.lock(); state && state->runs == run) {
                state->inFlight.reset();
                state->lastResult = answer.future();
            }
        };
        try {
            if constexpr (std::is_void_v<T>) {
                co_await work;
                leave();
                answer.settle();
            } else {
                T value = co_await work;
                leave();
                answer.settle(std::move(value));
            }
        } catch (...) {
            leave();
            answer.fail(std::current_exception());
        }
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace Corvane
