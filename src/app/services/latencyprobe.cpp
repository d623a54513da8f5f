#include "latencyprobe.h"

#include "core/async/firstanswer.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <vector>

namespace Corvane {

LatencyProbe::LatencyProbe(quint16 port)
    : m_port(port)
{}

QCoro::Task<QHash<QString, int>> LatencyProbe::measure(QList<VpnServer> servers) const
{
    QHash<QString, int> latencies;
    for (qsizetype start = 0; start < servers.size(); start += batchSize) {
        const qsizetype end = std::min<qsizetype>(start + batchSize, servers.size());
        // Tasks start running when created: the whole batch probes at once.
        std::vector<std::pair<QString, QCoro::Task<int>>> batch;
        for (qsizetype i = start; i < end; ++i) {
            // Read through at(): the list is shared with the catalogue, and a
            // write access would copy all of it.
            const VpnServer &server = servers.at(i);
            if (!server.ip.isEmpty())
                batch.emplace_back(server.id, probe(server.ip));
        }
        for (auto &[id, task] : batch)
            latencies.insert(id, co_await task);
    }
    co_return latencies;
}

QCoro::Task<int> LatencyProbe::probe(QString address) const
{
    // Settled by whichever comes first: connected or an error. (QCoro's own
    // connect wait would miss a refusal.) The time is read in the handler
    // itself: the coroutine resumes only when the event loop gets round to
    // it, which says nothing about the server.
    QTcpSocket socket;
    QElapsedTimer clock;
    const FirstAnswer<int> answer;
    auto settle = [&answer, &clock](bool connected) {
        if (answer.isSettled())
            return;
        // Whole milliseconds, rounded up: a server that answered in under a
        // millisecond (on the local network) must not read as unmeasured (0).
        const int elapsed = int((clock.nsecsElapsed() + 999'999) / 1'000'000);
        answer.settle(connected ? elapsed : -1);
    };
    QObject::connect(&socket, &QTcpSocket::connected, [&settle] { settle(true); });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&settle] { settle(false); });

    clock.start();
    socket.connectToHost(address, m_port);
    const int latency = co_await answer.future();
    socket.abort();
    co_return latency;
}

} // namespace Corvane
