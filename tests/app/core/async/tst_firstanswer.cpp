#include "core/async/firstanswer.h"
#include "services/tasktimeout.h"

#include "liveobjects.h"

#include <QCoroTask>
#include <QTest>

#include <chrono>

using namespace Corvane;

using namespace std::chrono_literals;

// Time limits end with the answer: thousands of quick answers under a long
// limit must not leave thousands of timers (each holding the answer) behind.
class TestFirstAnswer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aQuickAnswerEndsItsLimit()
    {
        const FirstAnswer<int> answer;
        answer.settleAfter(10min, -1);
        QVERIFY(answer.hasPendingLimit());
        answer.settle(7);
        QVERIFY(!answer.hasPendingLimit());
        QCOMPARE(answer.future().result(), 7);

        const FirstAnswer<void> failed;
        failed.failAfter(10min, std::make_exception_ptr(std::runtime_error("late")));
        failed.fail(std::make_exception_ptr(std::runtime_error("first")));
        QVERIFY(!failed.hasPendingLimit());
    }

    void theLimitStillAnswersWhenNothingElseDoes()
    {
        const FirstAnswer<int> answer;
        answer.settleAfter(20ms, -1);
        QTRY_VERIFY(answer.isSettled());
        QCOMPARE(answer.future().result(), -1);
        QVERIFY(!answer.hasPendingLimit());
        answer.settle(7); // too late: dropped
        QCOMPARE(answer.future().result(), -1);
    }

    void awaitedTasksLeaveNoTimers()
    {
        QVERIFY(LiveObjects::instance().install());
        const auto quick = []() -> QCoro::Task<int> { co_return 1; };
        const int before = liveTimers();
        for (int i = 0; i < 50; ++i)
            QCOMPARE(QCoro::waitFor(withTimeout(quick(), 10min)), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(liveTimers(), before);
    }

private:
    static int liveTimers() { return LiveObjects::instance().count().timers; }
};

QTEST_GUILESS_MAIN(TestFirstAnswer)
#include "tst_firstanswer.moc"
