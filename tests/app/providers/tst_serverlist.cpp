#include "providers/vpnserversprovider.h"
#include "services/latencyprobe.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFutureWatcher>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace Corvane;

namespace {

VpnServer server(const QString &id, ServerRegion region, bool online = true,
                 const QString &ip = QStringLiteral("127.0.0.1"))
{
    VpnServer s;
    s.id = id;
    s.name = id;
    s.region = region;
    s.online = online;
    s.ip = ip;
    return s;
}

QStringList ids(const QList<VpnServer> &servers)
{
    QStringList out;
    for (const auto &s : servers)
        out << s.id;
    return out;
}

// Counts how many probes run at once, and answers each after a short wait.
class CountingProbe : public LatencyProbe
{
public:
    mutable int running = 0;
    mutable int mostAtOnce = 0;
    mutable int started = 0;

protected:
    QCoro::Task<int> probe(QString) const override
    {
        ++started;
        mostAtOnce = std::max(mostAtOnce, ++running);
        QTimer timer;
        timer.start(5);
        co_await timer;
        --running;
        co_return 7;
    }
};

// Makes the event loop busy at the moment a finished future is handed to
// its waiter (not before: that would delay the connect itself).
class BusyHandOver : public QObject
{
public:
    explicit BusyHandOver(int ms)
        : m_ms(ms)
    {}
    int delayed = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FutureCallOut && settled(watched)) {
            ++delayed;
            QElapsedTimer spent;
            spent.start();
            while (spent.elapsed() < m_ms) {
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The probe's own result is settled (whatever type it is handed over as).
    static bool settled(QObject *watched)
    {
        if (const auto *asInt = dynamic_cast<QFutureWatcher<int> *>(watched))
            return asInt->future().isFinished();
        if (const auto *asBool = dynamic_cast<QFutureWatcher<bool> *>(watched))
            return asBool->future().isFinished();
        return false;
    }

    int m_ms;
};

} // namespace

class TestServerList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void displayList()
    {
        const QList<VpnServer> catalogue{server("us-1", ServerRegion::americas, false),
                                         server("jp-1", ServerRegion::asia), server("de-1", ServerRegion::europe),
                                         server("sg-1", ServerRegion::asia, false), server("au-1", ServerRegion::asia)};
        const QHash<QString, int> pings{{"jp-1", 42}, {"au-1", -1}};

        const auto all = VpnServersProvider::displayList(catalogue, pings, std::nullopt);
        QCOMPARE(ids(all), (QStringList{"jp-1", "de-1", "au-1", "us-1", "sg-1"}));
        QCOMPARE(all[0].latency, 42);
        QCOMPARE(all[2].latency, 0); // a failed measurement shows as not measured

        const auto asia = VpnServersProvider::displayList(catalogue, pings, ServerRegion::asia);
        QCOMPARE(ids(asia), (QStringList{"jp-1", "au-1", "sg-1"}));
        QVERIFY(VpnServersProvider::displayList({}, pings, std::nullopt).isEmpty());
    }

    void probeMeasuresReachableAndFailsUnreachable()
    {
        QTcpServer listening;
        QVERIFY(listening.listen(QHostAddress::LocalHost, 0));
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 closedPort = closed.serverPort();
        closed.close();

        const QList<VpnServer> catalogue{server("up", ServerRegion::europe),
                                         server("none", ServerRegion::europe, true, {})};
        const auto reachable = QCoro::waitFor(LatencyProbe(listening.serverPort()).measure(catalogue));
        QVERIFY(reachable.contains("up"));
        // Loopback answers in well under a millisecond: still a measurement.
        QVERIFY(reachable.value("up") >= 1);
        QVERIFY(!reachable.contains("none")); // no address: nothing recorded

        const auto refused = QCoro::waitFor(LatencyProbe(closedPort).measure(catalogue));
        QCOMPARE(refused.value("up"), -1);
    }

    // The figure is the connect time, not how long the event loop took to
    // get back to the waiting probe.
    void probeTimesTheConnectNotTheEventLoop()
    {
        QTcpServer listening;
        QVERIFY(listening.listen(QHostAddress::LocalHost, 0));
        // Every hand-over of a finished result waits behind 300 ms of other work.
        BusyHandOver busy(300);
        qApp->installEventFilter(&busy);

        const QList<VpnServer> catalogue{server("up", ServerRegion::europe)};
        const auto measured = QCoro::waitFor(LatencyProbe(listening.serverPort()).measure(catalogue));
        qApp->removeEventFilter(&busy);
        QVERIFY(busy.delayed > 0);
        QVERIFY2(measured.value("up") >= 1 && measured.value("up") < 100,
                 qPrintable(QString::number(measured.value("up"))));
    }

    void probeRunsInBatchesOfTen()
    {
        QList<VpnServer> catalogue;
        for (int i = 0; i < 25; ++i)
            catalogue << server(QString::number(i), ServerRegion::europe);
        CountingProbe probe;
        const auto pings = QCoro::waitFor(probe.measure(catalogue));
        QCOMPARE(pings.size(), 25);
        QCOMPARE(probe.started, 25);
        QCOMPARE(probe.mostAtOnce, 10);
    }

    void catalogueIsFetchedOnceAndMeasuredOnce()
    {
        int fetches = 0;
        auto probe = std::make_shared<CountingProbe>();
        VpnServersProvider provider(
            [&fetches]() -> QCoro::Task<QList<VpnServer>> {
                ++fetches;
                co_return QList<VpnServer>{server("a", ServerRegion::europe), server("b", ServerRegion::asia)};
            },
            probe);
        QSignalSpy filtered(&provider, &VpnServersProvider::filteredServersChanged);

        QCOMPARE(QCoro::waitFor(provider.vpnServers()).size(), 2);
        QCOMPARE(QCoro::waitFor(provider.vpnServers()).size(), 2);
        QCOMPARE(fetches, 1);
        // Latencies arrive in one step.
        QTRY_COMPARE(provider.serverPings().size(), 2);
        QCOMPARE(provider.filteredServers().first().latency, 7);

        // A refreshed list keeps the latencies already measured.
        provider.setRefreshedServers({server("a", ServerRegion::europe), server("c", ServerRegion::europe)});
        QTest::qWait(20);
        QCOMPARE(probe->started, 2);
        QCOMPARE(provider.filteredServers().first().latency, 7);
        QCOMPARE(provider.filteredServers().last().latency, 0);
        // They go with the server, wherever the new list puts it.
        provider.setRefreshedServers({server("c", ServerRegion::europe), server("a", ServerRegion::europe)});
        QCOMPARE(provider.filteredServers().first().latency, 0);
        QCOMPARE(provider.filteredServers().last().latency, 7);

        // Invalidation fetches and measures afresh.
        provider.invalidate();
        QVERIFY(provider.filteredServers().isEmpty());
        QCOMPARE(QCoro::waitFor(provider.vpnServers()).size(), 2);
        QCOMPARE(fetches, 2);
        QTRY_COMPARE(probe->started, 4);
    }

    void failedOrEmptyFetchGivesAnEmptyListWithoutProbing()
    {
        auto probe = std::make_shared<CountingProbe>();
        VpnServersProvider failing(
            []() -> QCoro::Task<QList<VpnServer>> {
                throw std::runtime_error("No internet connection. Please check your network.");
                co_return {};
            },
            probe);
        QVERIFY(QCoro::waitFor(failing.vpnServers()).isEmpty());
        VpnServersProvider empty([]() -> QCoro::Task<QList<VpnServer>> { co_return {}; }, probe);
        QVERIFY(QCoro::waitFor(empty.vpnServers()).isEmpty());
        QTest::qWait(20);
        QCOMPARE(probe->started, 0);
    }

    void regionSelectionFiltersAndNotifies()
    {
        VpnServersProvider provider(
            []() -> QCoro::Task<QList<VpnServer>> {
                co_return QList<VpnServer>{server("a", ServerRegion::europe), server("b", ServerRegion::asia)};
            },
            nullptr);
        QCoro::waitFor(provider.vpnServers());
        QSignalSpy changes(&provider, &VpnServersProvider::filteredServersChanged);
        provider.setProperty("selectedRegion", QStringLiteral("asia"));
        QCOMPARE(ids(provider.filteredServers()), QStringList{"b"});
        QCOMPARE(changes.count(), 1);
        provider.setProperty("selectedRegion", QString());
        QCOMPARE(provider.filteredServers().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestServerList)
#include "tst_serverlist.moc"
