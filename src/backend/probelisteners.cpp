#include "probelisteners.h"

#include "seed.h"

#include <QHostAddress>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>

ProbeListeners::ProbeListeners() = default;
ProbeListeners::~ProbeListeners() = default;

int ProbeListeners::listen(const QList<SeedServer> &servers, QString *firstError)
{
    QSet<QString> seen;
    for (const SeedServer &server : servers) {
        const QHostAddress address(server.ip);
        // Never anything but this machine's own loopback addresses.
        if (address.isNull() || !address.isLoopback() || seen.contains(server.ip))
            continue;
        seen.insert(server.ip);
        auto tcp = std::make_shared<QTcpServer>();
        if (!tcp->listen(address, port)) {
            if (firstError && firstError->isEmpty())
                *firstError = QStringLiteral("%1:%2: %3").arg(server.ip).arg(port).arg(tcp->errorString());
            continue;
        }
        QTcpServer *raw = tcp.get();
        QObject::connect(raw, &QTcpServer::newConnection, raw, [raw] {
            while (QTcpSocket *socket = raw->nextPendingConnection()) {
                socket->disconnectFromHost();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_servers.append(std::move(tcp));
    }
    return int(m_servers.size());
}
