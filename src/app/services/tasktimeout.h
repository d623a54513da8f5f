#pragma once

#include "core/async/firstanswer.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>

namespace Corvane {

// An awaited operation did not finish within its limit.
class TaskTimeoutError : public std::runtime_error
{
public:
    explicit TaskTimeoutError(std::chrono::milliseconds limit)
        : std::runtime_error(QStringLiteral("no answer within %1 ms").arg(limit.count()).toStdString())
    {}
};

namespace TaskTimeout {

// Runs `task` to its end (its host call still gets its one reply) and hands
// the outcome over unless the limit already settled it.
template<typename T>
QCoro::Task<> settle(QCoro::Task<T> task, FirstAnswer<T> answer)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            answer.settle();
        } else {
            T value = co_await task;
            answer.settle(std::move(value));
        }
    } catch (...) {
        answer.fail(std::current_exception());
    }
}

} // namespace TaskTimeout

// Awaits `task` for at most `limit`; then throws TaskTimeoutError. The task
// itself keeps running in the background until it ends; its result is dropped.
template<typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    const FirstAnswer<T> answer;
    answer.failAfter(limit, std::make_exception_ptr(TaskTimeoutError(limit)));
    TaskTimeout::settle(std::move(task), answer);
    QFuture<T> future = answer.future();
    if constexpr (std::is_void_v<T>) {
        co_await future;
    } else {
        T value = co_await future;
        co_return value;
    }
}

// Awaits `future` for at most `limit`; then throws TaskTimeoutError. Whatever
// produces the future goes on for its other waiters.
template<typename T>
QCoro::Task<T> withTimeout(QFuture<T> future, std::chrono::milliseconds limit)
{
    auto wrapped = [](QFuture<T> shared) -> QCoro::Task<T> { co_return co_await shared; };
    co_return co_await withTimeout(wrapped(std::move(future)), limit);
}

} // namespace Corvane
