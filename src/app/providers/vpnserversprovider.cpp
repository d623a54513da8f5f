#include "vpnserversprovider.h"

#include "core/platform/freedmemory.h"
#include "services/latencyprobe.h"

#include <QCoroFuture>
#include <QDebug>
#include <QPointer>

namespace Corvane {

namespace {

// The latency of each catalogue position, or noLatency.
QList<int> latencyTable(const QList<VpnServer> &catalogue, const QHash<QString, int> &pings)
{
    QList<int> latencies(catalogue.size(), VpnServerView::noLatency);
    for (qsizetype i = 0; i < catalogue.size(); ++i) {
        const auto found = pings.constFind(catalogue.at(i).id);
        if (found != pings.cend())
            latencies[i] = *found;
    }
    return latencies;
}

// Online servers first, then the rest, each in catalogue order; only `region`
// when one is given.
VpnServerView displayView(const QList<VpnServer> &catalogue, const QList<int> &latencies,
                          std::optional<ServerRegion> region)
{
    QList<int> order;
    order.reserve(catalogue.size());
    for (const bool online : {true, false}) {
        for (qsizetype i = 0; i < catalogue.size(); ++i) {
            const VpnServer &server = catalogue.at(i);
            if (server.online == online && (!region || server.region == *region))
                order.append(int(i));
        }
    }
    order.squeeze();
    return VpnServerView(catalogue, latencies, std::move(order));
}

} // namespace

VpnServersProvider::VpnServersProvider(Fetch fetch, std::shared_ptr<const LatencyProbe> probe, QObject *parent)
    : QObject(parent)
    , m_fetch(std::move(fetch))
    , m_probe(std::move(probe))
{}

QCoro::Task<QList<VpnServer>> VpnServersProvider::vpnServers()
{
    QPointer<VpnServersProvider> self(this);
    // Loop: an invalidate() while waiting starts a new fetch.
    while (!m_servers) {
        currentServers();
        // The load may have finished inside that call.
        if (m_servers || !m_loading.isRunning())
            continue;
        co_await startLoad();
        if (!self)
            co_return {};
    }
    // A copy: QCoro moves a returned member out of the object.
    QList<VpnServer> servers = *m_servers;
    co_return servers;
}

QList<VpnServer> VpnServersProvider::currentServers()
{
    if (m_servers)
        return *m_servers;
    if (!m_loading.isRunning())
        startLoad();
    return {};
}

QCoro::Task<> VpnServersProvider::startLoad()
{
    return m_loading.run([this] { return load(m_generation); });
}

QCoro::Task<> VpnServersProvider::load(quint64 generation)
{
    QPointer<VpnServersProvider> self(this);
    QList<VpnServer> servers;
    try {
        servers = co_await m_fetch();
    } catch (const std::exception &error) {
        // The screens show an empty catalogue as "could not load".
        qDebug().noquote() << "[VPN] could not load the servers:" << error.what();
    }
    if (!self || generation != m_generation)
        co_return;
    if (m_servers)
        co_return; // a refreshed list arrived meanwhile and wins
    publish(std::move(servers));
}

void VpnServersProvider::publish(QList<VpnServer> servers)
{
    // Latencies already measured stay with their servers across a refresh.
    const QHash<QString, int> pings = m_latencies.isEmpty() ? QHash<QString, int>() : serverPings();
    m_servers = std::move(servers);
    if (!m_latencies.isEmpty())
        setLatencies(pings);
    m_loading.forget();
    Q_EMIT serversChanged();
    Q_EMIT filteredServersChanged();
    // The answer it was parsed from, and the lists made from it, are gone.
    FreedMemory::releaseSoon();
    if (!m_servers->isEmpty())
        pingInBackground(*m_servers, m_generation);
}

void VpnServersProvider::setRefreshedServers(QList<VpnServer> servers)
{
    publish(std::move(servers));
}

QCoro::Task<> VpnServersProvider::pingInBackground(QList<VpnServer> catalogue, quint64 generation)
{
    // Once per catalogue, not on every refresh.
    if (!m_latencies.isEmpty() || !m_probe)
        co_return;
    QPointer<VpnServersProvider> self(this);
    const auto probe = m_probe;
    QHash<QString, int> pings = co_await probe->measure(std::move(catalogue));
    if (!self || generation != m_generation)
        co_return;
    if (pings.isEmpty())
        co_return;
    setLatencies(pings);
    pings = {};
    Q_EMIT filteredServersChanged();
    FreedMemory::releaseSoon();
}

void VpnServersProvider::invalidate()
{
    ++m_generation;
    m_servers.reset();
    m_loading.forget();
    m_latencies.clear();
    Q_EMIT serversChanged();
    Q_EMIT filteredServersChanged();
}

void VpnServersProvider::setLatencies(const QHash<QString, int> &pings)
{
    m_latencies = latencyTable(m_servers.value_or(QList<VpnServer>()), pings);
}

QHash<QString, int> VpnServersProvider::serverPings() const
{
    QHash<QString, int> pings;
    if (!m_servers)
        return pings;
    for (qsizetype i = 0; i < m_latencies.size(); ++i) {
        if (m_latencies.at(i) != VpnServerView::noLatency)
            pings.insert(m_servers->at(i).id, m_latencies.at(i));
    }
    return pings;
}

VpnServerView VpnServersProvider::displayed() const
{
    return m_servers ? displayView(*m_servers, m_latencies, m_selectedRegion) : VpnServerView();
}

void VpnServersProvider::setSelectedRegion(std::optional<ServerRegion> region)
{
    if (region == m_selectedRegion)
        return;
    m_selectedRegion = region;
    Q_EMIT selectedRegionChanged();
    Q_EMIT filteredServersChanged();
}

QList<VpnServer> VpnServersProvider::displayList(const QList<VpnServer> &catalogue, const QHash<QString, int> &pings,
                                                 std::optional<ServerRegion> region)
{
    return displayView(catalogue, latencyTable(catalogue, pings), region).toList();
}

QVariantList VpnServersProvider::serversForQml()
{
    QVariantList list;
    for (const VpnServer &server : currentServers())
        list.append(QVariant::fromValue(server));
    return list;
}

QVariantList VpnServersProvider::filteredServersForQml() const
{
    QVariantList list;
    for (const VpnServer &server : filteredServers())
        list.append(QVariant::fromValue(server));
    return list;
}

QString VpnServersProvider::selectedRegionName() const
{
    return m_selectedRegion ? serverRegionName(*m_selectedRegion) : QString();
}

void VpnServersProvider::setSelectedRegionName(const QString &name)
{
    setSelectedRegion(name.isEmpty() ? std::nullopt : serverRegionFromName(name));
}

} // namespace Corvane
