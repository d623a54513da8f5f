#pragma once

#include "accesspolicy.h"
#include "connectionlimits.h"
#include "polkitauthority.h"
#include "result.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QObject>
#include <QSet>

class QLocalSocket;
class TunnelService;

// The service's Unix socket. Each connection is counted against the
// connection limits and checked with the kernel's peer credentials before a
// byte is read: root, the configured user and group at once, anyone else by
// asking polkit. Then it carries requests and replies as JSON, one object per
// line, each request at most maximumRequestBytes long. A client that lets
// more than maximumQueuedReplyBytes of answers pile up unread is dropped.
// Refusals are logged with the peer's ids.
class ControlServer : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype maximumRequestBytes = 16 * 1024;
    static constexpr qint64 maximumQueuedReplyBytes = 256 * 1024;

    ControlServer(AccessPolicy policy, TunnelService &service, QObject *parent = nullptr);

    // Replaces a stale socket file; the file is left open to every local
    // user, who is then checked by credentials (and refused with a reason).
    Result<> listen(const QString &path);

private:
    void accept();
    void admit(QLocalSocket *socket, const AccessPolicy::Peer &peer);
    void open(QLocalSocket *socket);
    void refuse(QLocalSocket *socket, const QString &code, const QString &message);
    void readFrom(QLocalSocket *socket);
    // False when the client was dropped for not reading its answers.
    bool reply(QLocalSocket *socket, const QJsonObject &answer);
    // A flood of refused clients must not flood the log too: a few lines a
    // second for each kind of refusal, then a count.
    struct RefusalLog
    {
        bool mayLog(const char *what);
        QElapsedTimer window;
        int logged = 0;
        int notLogged = 0;
    };

    AccessPolicy m_policy;
    TunnelService &m_service;
    ConnectionLimits m_limits;
    PolkitAuthority m_polkit;
    QLocalServer m_server;
    RefusalLog m_overLimitLog;
    RefusalLog m_notAllowedLog;
    QSet<QLocalSocket *> m_clients; // the allowed ones, until they go
};
