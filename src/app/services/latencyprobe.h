#pragma once

#include "corvaneappexport.h"
#include "models/vpnserver.h"

#include <QCoroTask>
#include <QHash>
#include <QList>

namespace Corvane {

// Measures the TCP connect time to each server, at most `batchSize` at a
// time. The result maps server ids to whole milliseconds, -1 for a failed
// attempt; servers without an address are left out.
class CORVANE_APP_TESTS_EXPORT LatencyProbe
{
public:
    static constexpr int batchSize = 10;
    static constexpr quint16 probePort = 443;

    explicit LatencyProbe(quint16 port = probePort);
    virtual ~LatencyProbe() = default;

    QCoro::Task<QHash<QString, int>> measure(QList<VpnServer> servers) const;

protected:
    // One attempt; no limit of its own (the system's connect time-out applies).
    virtual QCoro::Task<int> probe(QString address) const;

private:
    quint16 m_port;
};

} // namespace Corvane
