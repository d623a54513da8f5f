#pragma once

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

// An awaited operation did not finish within its limit.
class TaskTimeoutError : public std::runtime_error
{
public:
    explicit TaskTimeoutError(std::chrono::milliseconds limit)
        : std::runtime_error(QStringLiteral("no answer within %1 ms").arg(limit.count()).toStdString())
    {
    }
};

namespace TaskTimeout {

template<typename T>
struct Race
{
    QPromise<T> promise;

    bool open() const { return !promise.future().isFinished(); }
    void fail(std::exception_ptr error)
    {
        if (!open())
            return;
        promise.setException(error);
        promise.finish();
    }
};

// Runs `task` to its end (its host call still gets its one reply) and hands
// the outcome to the race unless the limit already settled it.
template<typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<Race<T>> race)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            if (race->open()) {
                race->promise.finish();
            }
        } else {
            T value = co_await task;
            if (race->open()) {
                race->promise.addResult(std::move(value));
                race->promise.finish();
            }
        }
    } catch (...) {
        race->fail(std::current_exception());
    }
}

} // namespace TaskTimeout

// Awaits `task` for at most `limit`; then throws TaskTimeoutError. The task
// itself keeps running in the background until it ends; its result is dropped.
template<typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<TaskTimeout::Race<T>>();
    race->promise.start();
    QFuture<T> future = race->promise.future();
    QTimer::singleShot(limit, [race, limit] { race->fail(std::make_exception_ptr(TaskTimeoutError(limit))); });
    TaskTimeout::settle(std::move(task), race);
    if constexpr (std::is_void_v<T>) {
        co_await future;
    } else {
        T value = co_await future;
        co_return value;
    }
}
