#pragma once

#include "services/tasktimeout.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <chrono>

namespace Corvane {

// Opens once, when a start-up step has finished (well or not); operations
// that need it wait for it, but never longer than their limit.
class ReadyGate
{
public:
    ReadyGate()
    {
        m_promise.start();
        m_future = m_promise.future();
    }
    // Waiters still waiting go on.
    ~ReadyGate() { open(); }
    Q_DISABLE_COPY_MOVE(ReadyGate)

    void open()
    {
        if (!m_future.isFinished())
            m_promise.finish();
    }
    bool isOpen() const { return m_future.isFinished(); }

    // Until the gate opens or the limit has passed; goes on regardless.
    QCoro::Task<> wait(std::chrono::milliseconds limit)
    {
        QFuture<void> opened = m_future;
        if (opened.isFinished())
            co_return;
        try {
            co_await withTimeout(awaitOpened(opened), limit);
        } catch (const TaskTimeoutError &) {
        }
    }

private:
    static QCoro::Task<> awaitOpened(QFuture<void> opened) { co_await opened; }

    QPromise<void> m_promise;
    QFuture<void> m_future;
};

} // namespace Corvane
