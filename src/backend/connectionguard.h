#pragma once

#include "connectionlimits.h"

#include <QObject>
#include <QTimer>

class QTcpSocket;

// Watches one client connection before the HTTP server reads from it: the
// server keeps a request in the socket's buffer until the whole of it has
// arrived, so what the guard peeks at is always the request in progress.
// Refuses oversized headers (431) and bodies (413) at once, and a chunked
// body whose framing is broken (400: the HTTP server would wait on it for
// good without an answer); closes a request
// whose headers take too long (408) and a connection that idles, and closes
// after the answer when the client asked for "Connection: close". Its
// answers carry no detail of the request.
class ConnectionGuard : public QObject
{
    Q_OBJECT

public:
    ConnectionGuard(QTcpSocket *socket, const ConnectionLimits &limits);

    // What a buffer that starts at a request's first byte says about it.
    struct Verdict
    {
        enum class Kind { Incomplete, Acceptable, HeadersTooLarge, BodyTooLarge, MalformedBody };
        Kind kind = Kind::Incomplete;
        bool closeAfterAnswer = false;
    };
    static Verdict inspect(const QByteArray &buffered, qsizetype totalBuffered, const ConnectionLimits &limits);

private:
    void onReadyRead();
    void onBytesWritten();
    void refuse(int status, const QByteArray &reason);

    QTcpSocket *m_socket;
    ConnectionLimits m_limits;
    QTimer m_headerTimer;
    QTimer m_idleTimer;
    bool m_closeAfterAnswer = false;
    bool m_draining = false; // refused: reading only to let the answer through
    qint64 m_drained = 0;
};
