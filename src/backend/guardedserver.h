#pragma once

#include "connectionguard.h"
#include "connectionlimits.h"

#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <limits>

// A listening server (QTcpServer or QSslServer) whose every connection gets a
// ConnectionGuard before the HTTP server sees it, and that never spins when
// the process runs out of file descriptors: a connection that cannot be
// accepted stays queued and keeps the listening socket readable.
//
// Accepting stops while the open connections fill the descriptors left after
// the process's own (the limit below), and resumes when one closes. Running
// out can't be left to the accept error alone: the socket engine keeps the
// first error it ever saw, so once an accept has found the queue empty, a
// later "too many open files" reads as a temporary error, no acceptError is
// emitted and the server retries at once, for ever.
template<class Server>
class GuardedServer final : public Server
{
public:
    explicit GuardedServer(const ConnectionLimits &limits)
        : m_limits(limits)
        , m_maxOpenConnections(connectionBudget(limits.reservedFileDescriptors))
    {
        QObject::connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::SocketResourceError)
                return;
            if (m_backingOff)
                return; // the resume is already scheduled
            qDebug() << "[HTTP] out of file descriptors; accepting again shortly";
            m_backingOff = true;
            updateAccepting();
            QTimer::singleShot(m_limits.acceptBackoff, this, [this] {
                m_backingOff = false;
                updateAccepting();
            });
        });
    }

    QTcpSocket *nextPendingConnection() override
    {
        QTcpSocket *socket = Server::nextPendingConnection();
        if (socket) {
            new ConnectionGuard(socket, m_limits);
            ++m_openConnections;
            QObject::connect(socket, &QObject::destroyed, this, [this] {
                --m_openConnections;
                updateAccepting();
            });
        }
        // Taking a connection turns accepting back on; decide again.
        updateAccepting();
        return socket;
    }

private:
    // Connections this process can hold with `reserved` descriptors kept for
    // its own files, threads and listening sockets.
    static int connectionBudget(int reserved)
    {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return std::numeric_limits<int>::max();
        const auto available = qint64(limit.rlim_cur) - reserved;
        return int(std::clamp<qint64>(available, 1, std::numeric_limits<int>::max()));
    }

    void updateAccepting()
    {
        if (!this->isListening())
            return;
        if (m_backingOff || m_openConnections >= m_maxOpenConnections)
            this->pauseAccepting();
        else
            this->resumeAccepting();
    }

    ConnectionLimits m_limits;
    int m_maxOpenConnections;
    int m_openConnections = 0;
    bool m_backingOff = false;
};
