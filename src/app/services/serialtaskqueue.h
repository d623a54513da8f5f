#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace Corvane {

// Runs asynchronous jobs strictly one after another, in the order they were
// handed in. A job starts only when the previous one has finished, whether it
// succeeded or threw; its own result or error goes back to its caller.
//
// A waiting job does not touch the queue again, so the queue may be destroyed
// while jobs are still lined up; they then run to their end on their own.
class SerialTaskQueue
{
public:
    template<typename T>
    using Job = std::function<QCoro::Task<T>()>;

    SerialTaskQueue()
        : m_tail(QtFuture::makeReadyFuture())
    {}

    template<typename T>
    QCoro::Task<T> run(Job<T> job)
    {
        auto turn = std::make_shared<QPromise<void>>();
        turn->start();
        const QFuture<void> previous = std::exchange(m_tail, turn->future());
        co_await previous;

        std::exception_ptr error;
        if constexpr (std::is_void_v<T>) {
            try {
                co_await job();
            } catch (...) {
                error = std::current_exception();
            }
            turn->finish();
            if (error)
                std::rethrow_exception(error);
        } else {
            std::optional<T> result;
            try {
                T value = co_await job();
                result = std::move(value);
            } catch (...) {
                error = std::current_exception();
            }
            turn->finish();
            if (error)
                std::rethrow_exception(error);
            T value = std::move(*result);
            co_return value;
        }
    }

    // Finishes when every job handed in so far has finished.
    QFuture<void> idle() const { return m_tail; }

private:
    QFuture<void> m_tail;
};

} // namespace Corvane
