#pragma once

#include <QList>
#include <QString>

#include <memory>

class QTcpServer;
struct SeedServer;

// Stands in for the servers' HTTPS ports on this machine: accepts a TCP
// connection on port 443 of every server address that is a loopback address
// and closes it at once, which is all the client's latency probe needs.
class ProbeListeners
{
public:
    ProbeListeners();
    ~ProbeListeners();

    static constexpr quint16 port = 443;

    // Listens for every loopback server address; returns how many listen.
    // Addresses that cannot be bound are skipped; *firstError says why.
    int listen(const QList<SeedServer> &servers, QString *firstError);

private:
    QList<std::shared_ptr<QTcpServer>> m_servers;
};
