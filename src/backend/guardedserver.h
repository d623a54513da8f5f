#pragma once

#include "connectionguard.h"
#include "connectionlimits.h"

#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// A listening server (QTcpServer or QSslServer) whose every connection gets a
// ConnectionGuard before the HTTP server sees it, and that pauses accepting
// for a moment when the process runs out of file descriptors: a socket that
// cannot be accepted stays readable, and retrying at once spins a core.
template <class Server>
class GuardedServer final : public Server
{
public:
    explicit GuardedServer(const ConnectionLimits &limits)
        : m_limits(limits)
    {
        QObject::connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::SocketResourceError)
                return;
            if (!m_backingOff)
                qDebug() << "[HTTP] out of file descriptors; accepting again shortly";
            m_backingOff = true;
            this->pauseAccepting();
            QTimer::singleShot(m_limits.acceptBackoff, this, [this] {
                m_backingOff = false;
                this->resumeAccepting();
            });
        });
    }

    QTcpSocket *nextPendingConnection() override
    {
        QTcpSocket *socket = Server::nextPendingConnection();
        if (socket)
            new ConnectionGuard(socket, m_limits);
        return socket;
    }

private:
    ConnectionLimits m_limits;
    bool m_backingOff = false;
};
