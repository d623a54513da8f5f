#pragma once

#include "corvaneappexport.h"
#include "vpnserver.h"

#include <QList>

#include <limits>

namespace Corvane {

// Servers of a catalogue in the order a list shows them, without copies of
// the records: the catalogue itself (implicitly shared, so holding it costs
// nothing), the positions to show, and a latency per catalogue position.
// A shown server with a measured latency carries it; the record stays as the
// backend gave it.
class CORVANE_APP_TESTS_EXPORT VpnServerView
{
public:
    // No latency for this position (the latency table has none for it).
    static constexpr int noLatency = std::numeric_limits<int>::min();

    VpnServerView() = default;
    // `latencies` is empty or as long as `catalogue`; `order` holds positions
    // in `catalogue`.
    VpnServerView(QList<VpnServer> catalogue, QList<int> latencies, QList<int> order);
    // Every server of the list, in its order, as it is.
    static VpnServerView of(QList<VpnServer> servers);

    qsizetype size() const { return m_order.size(); }
    bool isEmpty() const { return m_order.isEmpty(); }
    // The record as the catalogue holds it, without its latency.
    const VpnServer &record(qsizetype index) const { return m_catalogue.at(m_order.at(index)); }
    // The server as shown: with its latency when one was measured.
    VpnServer at(qsizetype index) const;
    QList<VpnServer> toList() const;

private:
    QList<VpnServer> m_catalogue;
    QList<int> m_latencies;
    QList<int> m_order;
};

} // namespace Corvane
