#include "core/async/boundedwait.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>

#include <optional>

using namespace Corvane;

using namespace std::chrono_literals;

namespace {

// Starts the wait and keeps its outcome once it ends.
struct Waiting
{
    std::optional<BoundedWait::Ending> ending;

    template<typename Wait>
    void start(Wait wait)
    {
        [](Waiting *self, Wait wait) -> QCoro::Task<> { self->ending = co_await wait(); }(this, std::move(wait));
    }
};

} // namespace

// A limit stops the work itself, and a waited-for object that is deleted
// ends the wait instead of leaving the waiter suspended for good.
class TestBoundedWait : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replyThatNeverAnswers()
    {
        QTcpServer silent; // accepts and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QNetworkAccessManager network;
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));

        QNetworkReply *limited = network.get(QNetworkRequest(url));
        Waiting timedOut;
        timedOut.start([limited] { return BoundedWait::reply(limited, 100ms); });
        QTRY_VERIFY(timedOut.ending);
        QCOMPARE(*timedOut.ending, BoundedWait::Ending::timedOut);
        QCOMPARE(limited->error(), QNetworkReply::OperationCanceledError);
        delete limited;

        QNetworkReply *deleted = network.get(QNetworkRequest(url));
        Waiting gone;
        gone.start([deleted] { return BoundedWait::reply(deleted, -1ms); });
        QTest::qWait(50);
        QVERIFY(!gone.ending);
        delete deleted;
        QTRY_VERIFY(gone.ending);
        QCOMPARE(*gone.ending, BoundedWait::Ending::gone);
    }

    void processEndsOrIsDeleted()
    {
        auto *quick = new QProcess(this);
        quick->start(QStringLiteral("true"), {});
        QVERIFY(quick->waitForStarted());
        Waiting finished;
        finished.start([quick] { return BoundedWait::process(quick, 10s); });
        QTRY_VERIFY(finished.ending);
        QCOMPARE(*finished.ending, BoundedWait::Ending::finished);
        delete quick;

        auto *slow = new QProcess(this);
        slow->start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(slow->waitForStarted());
        Waiting deleted;
        deleted.start([slow] { return BoundedWait::process(slow, -1ms); });
        delete slow; // kills it, and reports its end while going
        QTRY_VERIFY(deleted.ending);
    }
};

QTEST_GUILESS_MAIN(TestBoundedWait)
#include "tst_boundedwait.moc"
