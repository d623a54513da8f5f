#include "vpnserversprovider.h"

#include "core/platform/freedmemory.h"
#include "services/latencyprobe.h"

#include <QCoroFuture>
#include <QDebug>
#include <QPointer>

VpnServersProvider::VpnServersProvider(Fetch fetch, std::shared_ptr<const LatencyProbe> probe, QObject *parent)
    : QObject(parent)
    , m_fetch(std::move(fetch))
    , m_probe(std::move(probe))
{
}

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
    m_servers = std::move(servers);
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
    if (!m_pings.isEmpty() || !m_probe)
        co_return;
    QPointer<VpnServersProvider> self(this);
    const auto probe = m_probe;
    QHash<QString, int> pings = co_await probe->measure(std::move(catalogue));
    if (!self || generation != m_generation)
        co_return;
    m_pings = std::move(pings);
    Q_EMIT filteredServersChanged();
    FreedMemory::releaseSoon();
}

void VpnServersProvider::invalidate()
{
    ++m_generation;
    m_servers.reset();
    m_loading.forget();
    m_pings.clear();
    Q_EMIT serversChanged();
    Q_EMIT filteredServersChanged();
}

QList<VpnServer> VpnServersProvider::filteredServers() const
{
    return displayList(m_servers.value_or(QList<VpnServer>()), m_pings, m_selectedRegion);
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
    QList<VpnServer> online;
    QList<VpnServer> offline;
    for (const VpnServer &server : catalogue) {
        if (region && server.region != *region)
            continue;
        const int latency = pings.value(server.id, 0);
        const VpnServer shown = latency > 0 ? server.copyWith(latency) : server;
        (server.online ? online : offline).append(shown);
    }
    return online + offline;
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
