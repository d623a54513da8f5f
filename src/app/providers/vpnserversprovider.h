#pragma once

#include "corvaneappexport.h"
#include "core/async/singleflight.h"
#include "models/vpnserver.h"
#include "models/vpnserverview.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace Corvane {

class LatencyProbe;

// The server catalogue the screens show: fetched from the backend on first
// use, or replaced by a refreshed list; latencies measured once per catalogue;
// and the display list (online first, optionally one region). The records are
// held once: the display list is a view over them, and the latencies a table
// beside them.
class CORVANE_APP_TESTS_EXPORT VpnServersProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")
    Q_PROPERTY(bool loading READ isLoading NOTIFY serversChanged)
    Q_PROPERTY(QVariantList servers READ serversForQml NOTIFY serversChanged)
    Q_PROPERTY(QVariantList filteredServers READ filteredServersForQml NOTIFY filteredServersChanged)
    Q_PROPERTY(QString selectedRegion READ selectedRegionName WRITE setSelectedRegionName NOTIFY selectedRegionChanged)

public:
    using Fetch = std::function<QCoro::Task<QList<VpnServer>>()>;

    VpnServersProvider(Fetch fetch, std::shared_ptr<const LatencyProbe> probe, QObject *parent = nullptr);

    // The catalogue, fetched if needed. A failed or empty fetch gives an empty list.
    QCoro::Task<QList<VpnServer>> vpnServers();
    // What is known now; starts the fetch when nothing is.
    QList<VpnServer> currentServers();
    bool isLoading() const { return m_loading.isRunning(); }

    // The display list without copies of the records.
    VpnServerView displayed() const;
    // The same servers as copies, latencies applied.
    QList<VpnServer> filteredServers() const { return displayed().toList(); }
    std::optional<ServerRegion> selectedRegion() const { return m_selectedRegion; }
    void setSelectedRegion(std::optional<ServerRegion> region);
    // The measured latencies by server id.
    QHash<QString, int> serverPings() const;

    // A list the controller fetched again because the backend's list changed.
    void setRefreshedServers(QList<VpnServer> servers);

    // Drops the catalogue and its latencies so that the next reader fetches
    // and measures afresh (at sign-in and sign-out).
    Q_INVOKABLE void invalidate();

    // Display order: latencies applied, online servers first, then the rest,
    // each in catalogue order; only `region` when one is given.
    static QList<VpnServer> displayList(const QList<VpnServer> &catalogue, const QHash<QString, int> &pings,
                                        std::optional<ServerRegion> region);

Q_SIGNALS:
    void serversChanged();
    void filteredServersChanged();
    void selectedRegionChanged();

private:
    QCoro::Task<> load(quint64 generation);
    // Starts the load, or joins the one running.
    QCoro::Task<> startLoad();
    QCoro::Task<> pingInBackground(QList<VpnServer> catalogue, quint64 generation);
    void publish(QList<VpnServer> servers);
    QVariantList serversForQml();
    QVariantList filteredServersForQml() const;
    // Takes measured latencies in as a table beside the catalogue.
    void setLatencies(const QHash<QString, int> &pings);
    QString selectedRegionName() const;
    void setSelectedRegionName(const QString &name);

    Fetch m_fetch;
    std::shared_ptr<const LatencyProbe> m_probe;
    std::optional<QList<VpnServer>> m_servers;
    SingleFlight<void> m_loading;
    // A latency per catalogue position (VpnServerView::noLatency where none
    // was measured); empty until the catalogue's latencies are in.
    QList<int> m_latencies;
    std::optional<ServerRegion> m_selectedRegion;
    // Bumped by invalidate(): results of older fetches and probes are dropped.
    quint64 m_generation = 0;
};

} // namespace Corvane
