#pragma once

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <type_traits>

namespace Corvane {

// A result settled by whichever answer comes first: the work's own, or the
// stand-in a time limit gives. Later answers are dropped. Copies share one
// slot, so the work's callback and the timer can each hold one. The limit's
// timer ends with the answer: a quick answer leaves no timer (and no copy of
// the slot) waiting out a long limit.
template<typename T>
class FirstAnswer
{
public:
    FirstAnswer()
        : m_slot(std::make_shared<Slot>())
    {
        m_slot->promise.start();
    }

    QFuture<T> future() const { return m_slot->promise.future(); }
    bool isSettled() const { return m_slot->promise.future().isFinished(); }
    // A time limit is still counting down.
    bool hasPendingLimit() const { return m_slot->limit && m_slot->limit->isActive(); }

    template<typename U = T>
    requires(!std::is_void_v<U>) void settle(U value) const
    {
        if (isSettled())
            return;
        m_slot->promise.addResult(std::move(value));
        m_slot->promise.finish();
        endLimit();
    }

    template<typename U = T>
    requires std::is_void_v<U>
    void settle() const
    {
        if (isSettled())
            return;
        m_slot->promise.finish();
        endLimit();
    }

    void fail(std::exception_ptr error) const
    {
        if (isSettled())
            return;
        m_slot->promise.setException(error);
        m_slot->promise.finish();
        endLimit();
    }

    // After `limit`, settles with `standIn` unless answered by then.
    template<typename U = T>
    requires(!std::is_void_v<U>) void settleAfter(std::chrono::milliseconds limit, U standIn) const
    {
        startLimit(limit,
                   [answer = *this, standIn = std::move(standIn)]() mutable { answer.settle(std::move(standIn)); });
    }

    // After `limit`, fails with `error` unless answered by then.
    void failAfter(std::chrono::milliseconds limit, std::exception_ptr error) const
    {
        startLimit(limit, [answer = *this, error] { answer.fail(error); });
    }

private:
    struct Slot
    {
        QPromise<T> promise;
        QPointer<QTimer> limit;
    };

    template<typename Expire>
    void startLimit(std::chrono::milliseconds limit, Expire expire) const
    {
        if (isSettled())
            return;
        endLimit();
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        // The connection holds the slot's copy; it goes with the timer.
        QObject::connect(timer, &QTimer::timeout, timer, std::move(expire));
        QObject::connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
        m_slot->limit = timer;
        timer->start(limit);
    }

    void endLimit() const
    {
        QTimer *timer = m_slot->limit.data();
        if (!timer)
            return;
        m_slot->limit.clear();
        if (timer->thread() == QThread::currentThread())
            timer->stop();
        timer->deleteLater();
    }

    std::shared_ptr<Slot> m_slot;
};

} // namespace Corvane
