#pragma once

#include <QFuture>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <type_traits>

// A result settled by whichever answer comes first: the work's own, or the
// stand-in a time limit gives. Later answers are dropped. Copies share one
// slot, so the work's callback and the timer can each hold one.
template<typename T>
class FirstAnswer
{
public:
    FirstAnswer()
        : m_promise(std::make_shared<QPromise<T>>())
    {
        m_promise->start();
    }

    QFuture<T> future() const { return m_promise->future(); }
    bool isSettled() const { return m_promise->future().isFinished(); }

    template<typename U = T>
        requires(!std::is_void_v<U>)
    void settle(U value) const
    {
        if (isSettled())
            return;
        m_promise->addResult(std::move(value));
        m_promise->finish();
    }

    template<typename U = T>
        requires std::is_void_v<U>
    void settle() const
    {
        if (!isSettled())
            m_promise->finish();
    }

    void fail(std::exception_ptr error) const
    {
        if (isSettled())
            return;
        m_promise->setException(error);
        m_promise->finish();
    }

    // After `limit`, settles with `standIn` unless answered by then.
    template<typename U = T>
        requires(!std::is_void_v<U>)
    void settleAfter(std::chrono::milliseconds limit, U standIn) const
    {
        QTimer::singleShot(limit, [answer = *this, standIn = std::move(standIn)]() mutable {
            answer.settle(std::move(standIn));
        });
    }

    // After `limit`, fails with `error` unless answered by then.
    void failAfter(std::chrono::milliseconds limit, std::exception_ptr error) const
    {
        QTimer::singleShot(limit, [answer = *this, error] { answer.fail(error); });
    }

private:
    std::shared_ptr<QPromise<T>> m_promise;
};
