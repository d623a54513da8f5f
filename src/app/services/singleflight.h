#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// One run of an operation shared by every caller that arrives while it is
// running: the first caller starts it, later ones await the same result (or
// error). Once it has ended the next call starts a new run.
template<typename T>
class SingleFlight
{
public:
    using Job = std::function<QCoro::Task<T>()>;

    // The run in progress, if any.
    std::optional<QFuture<T>> running() const { return m_running ? std::optional(m_running->future) : std::nullopt; }

    // Joins the run in progress, or starts `job` as a new one.
    QCoro::Task<T> run(Job job)
    {
        const QFuture<T> future = m_running ? m_running->future : start(std::move(job));
        co_return co_await future;
    }

    // Starts `job` as a new run even when one is in progress; callers that
    // already wait on the older run keep waiting on it.
    QCoro::Task<T> restart(Job job)
    {
        const QFuture<T> future = start(std::move(job));
        co_return co_await future;
    }

private:
    struct Run
    {
        QFuture<T> future;
    };

    // The job may finish (and forget its run) before this returns.
    QFuture<T> start(Job job)
    {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        const QFuture<T> future = promise->future();
        auto run = std::make_shared<Run>(Run{future});
        m_running = run;
        drive(std::move(job), promise, run, m_alive);
        return future;
    }

    static QCoro::Task<> drive(Job job, std::shared_ptr<QPromise<T>> promise, std::shared_ptr<Run> run,
                               std::weak_ptr<SingleFlight *> alive)
    {
        std::exception_ptr error;
        std::optional<T> value;
        try {
            value.emplace(co_await job());
        } catch (...) {
            error = std::current_exception();
        }
        // Forget the run before its waiters resume, so that they may start the next one.
        if (const auto self = alive.lock(); self && (*self)->m_running == run)
            (*self)->m_running.reset();
        if (error)
            promise->setException(error);
        else
            promise->addResult(std::move(*value));
        promise->finish();
    }

    std::shared_ptr<Run> m_running;
    std::shared_ptr<SingleFlight *> m_alive = std::make_shared<SingleFlight *>(this);
};
