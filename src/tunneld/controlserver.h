#pragma once

#include "accesspolicy.h"

#include <QLocalServer>
#include <QObject>
#include <QSet>

class QLocalSocket;
class TunnelService;

// The service's Unix socket. Each connection is checked against the access
// policy with the kernel's peer credentials before a byte is read; then it
// carries requests and replies as JSON, one object per line, each request at
// most maximumRequestBytes long. Refusals are logged with the peer's ids.
class ControlServer : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype maximumRequestBytes = 16 * 1024;

    ControlServer(AccessPolicy policy, TunnelService &service, QObject *parent = nullptr);

    // Replaces a stale socket file; the file is left open to every local
    // user, who is then checked by credentials (and refused with a reason).
    bool listen(const QString &path, QString *error);

private:
    void accept();
    void readFrom(QLocalSocket *socket);
    void reply(QLocalSocket *socket, const QJsonObject &answer);

    AccessPolicy m_policy;
    TunnelService &m_service;
    QLocalServer m_server;
    QSet<QLocalSocket *> m_clients; // the allowed ones, until they go
};
