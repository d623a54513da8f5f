#include "vpnserverview.h"

#include <numeric>

namespace Corvane {

VpnServerView::VpnServerView(QList<VpnServer> catalogue, QList<int> latencies, QList<int> order)
    : m_catalogue(std::move(catalogue))
    , m_latencies(std::move(latencies))
    , m_order(std::move(order))
{}

VpnServerView VpnServerView::of(QList<VpnServer> servers)
{
    QList<int> order(servers.size());
    std::iota(order.begin(), order.end(), 0);
    return VpnServerView(std::move(servers), {}, std::move(order));
}

VpnServer VpnServerView::at(qsizetype index) const
{
    const int position = m_order.at(index);
    const int latency = m_latencies.isEmpty() ? noLatency : m_latencies.at(position);
    const VpnServer &server = m_catalogue.at(position);
    // Only a real measurement replaces the record's own value.
    return latency > 0 ? server.copyWith(latency) : server;
}

QList<VpnServer> VpnServerView::toList() const
{
    QList<VpnServer> list;
    list.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        list.append(at(i));
    return list;
}

} // namespace Corvane
