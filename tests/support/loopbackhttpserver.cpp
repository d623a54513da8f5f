/*
 * Reads HTTP/1.1 requests from loopback TCP or TLS connections and answers each as the handler
 * decides. accept() gives a connection its buffer, readFrom() cuts complete requests out of it and
 * passes them to m_handler, and answer() carries out the result. A held socket waits in m_held
 * until answerHeld() sends it through answer() again. Signals drive all this, so the test's event
 * loop has to run. m_server is null before listen(), so the URL methods need that call first.
 */
#include "loopbackhttpserver.h"

#include <QJsonDocument>
#include <QSslServer>
#include <QTcpSocket>

#include <sys/socket.h>

QJsonObject HttpRequest::json() const
{
    // A body that is not valid JSON, or is an array, gives an empty object rather than an error.
    return QJsonDocument::fromJson(body).object();
}

QByteArray HttpRequest::bearer() const
{
    const QByteArray value = headers.value("authorization");
    // 7 is the length of "Bearer " with its space: "Bearer abc" gives "abc". The match is
    // case-sensitive.
    return value.startsWith("Bearer ") ? value.mid(7) : QByteArray();
}

HttpAnswer HttpAnswer::json(int status, const QJsonObject &body)
{
    return HttpAnswer{Kind::respond, status, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

HttpAnswer HttpAnswer::raw(int status, const QByteArray &body, const QByteArray &contentType)
{
    HttpAnswer answer;
    answer.status = status;
    answer.body = body;
    answer.contentType = contentType;
    return answer;
}

HttpAnswer HttpAnswer::hold()
{
    return HttpAnswer{Kind::hold, 0, {}};
}

HttpAnswer HttpAnswer::close()
{
    return HttpAnswer{Kind::close, 0, {}};
}

HttpAnswer HttpAnswer::reset()
{
    return HttpAnswer{Kind::reset, 0, {}};
}

LoopbackHttpServer::LoopbackHttpServer(QObject *parent)
    : QObject(parent)
    , m_handler([](const HttpRequest &) { return HttpAnswer::json(200, {}); })
{}

bool LoopbackHttpServer::listen(QTcpServer *server)
{
    m_server = server ? server : new QTcpServer(this);
    m_server->setParent(this);
    if (qobject_cast<QSslServer *>(m_server))
        m_scheme = QStringLiteral("https");
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::accept);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl LoopbackHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/api").arg(m_scheme).arg(m_server->serverPort()));
}

QString LoopbackHttpServer::url(const QString &path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(m_server->serverPort()).arg(path);
}

QList<HttpRequest> LoopbackHttpServer::requestsTo(const QString &path) const
{
    QList<HttpRequest> matching;
    for (const HttpRequest &request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

int LoopbackHttpServer::heldCount() const
{
    int count = 0;
    for (const auto &socket : m_held) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++count;
    }
    return count;
}

void LoopbackHttpServer::answerHeld(const HttpAnswer &reply)
{
    // Emptied before the loop because a reply of kind hold makes answer() append to m_held, which
    // must not be the list being walked.
    const auto held = std::exchange(m_held, {});
    for (const auto &socket : held) {
        if (socket)
            answer(socket, reply);
    }
}

void LoopbackHttpServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            // Deletion waits for the event loop: abort() in answer() can emit disconnected while
            // readFrom() still works with this socket.
            socket->deleteLater();
        });
        // Bytes that came in before readyRead was connected may raise no new signal, so they are
        // fetched here.
        readFrom(socket);
    }
}

// Handles each complete request in the buffer and leaves an unfinished one for the next readyRead.
// For "POST /api/x HTTP/1.1" with "Content-Length: 2" and the body "{}", headerEnd is 39, so the
// request is complete at 39 + 4 + 2 = 45 bytes.
void LoopbackHttpServer::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        HttpRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        QString target = QString::fromUtf8(requestLine.value(1));
        if (target.startsWith(QLatin1String("/api")))
            target = target.mid(4);
        request.path = target;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Only the first colon splits, so a host with a port stays whole; trimmed() also drops
            // the CR left by splitting at LF. A repeated header keeps its last value.
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);

        // Recorded before the handler runs, so a handler that asks count() finds the current
        // request included.
        m_requests.append(request);
        answer(socket, m_handler(request));
        // A close or reset has removed the entry through the disconnected signal, and the buffer
        // reference is then dangling.
        if (!m_buffers.contains(socket))
            return;
    }
}

void LoopbackHttpServer::answer(QTcpSocket *socket, const HttpAnswer &reply)
{
    switch (reply.kind) {
    case HttpAnswer::Kind::hold:
        m_held.append(socket);
        return;
    case HttpAnswer::Kind::close:
        socket->abort();
        return;
    case HttpAnswer::Kind::reset: {
        // A zero linger time turns the close into a reset.
        const linger immediately{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
        socket->abort();
        return;
    }
    case HttpAnswer::Kind::respond:
        break;
    }
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    response += reply.extraHeaders;
    response += "Connection: keep-alive\r\n\r\n";
    response += reply.body;
    socket->write(response);
}
