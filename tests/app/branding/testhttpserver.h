#pragma once

#include <QHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// One GET as the server saw it.
struct TestRequest
{
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // lower-case names
};

// What the server does with one request: answer it, or hold it open until
// release().
struct TestAnswer
{
    int status = 200;
    QByteArray body = "{}";
    QByteArray contentType = "application/json";
    QByteArray extraHeaders;
    bool hold = false;

    static TestAnswer json(int status, const QJsonObject &body)
    {
        return raw(status, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json");
    }
    static TestAnswer raw(int status, const QByteArray &body, const QByteArray &contentType)
    {
        TestAnswer answer;
        answer.status = status;
        answer.body = body;
        answer.contentType = contentType;
        return answer;
    }
    static TestAnswer held()
    {
        TestAnswer answer;
        answer.hold = true;
        return answer;
    }
};

// A small scriptable HTTP/1.1 server on 127.0.0.1 that closes every connection
// after its answer.
class TestHttpServer : public QObject
{
public:
    using Handler = std::function<TestAnswer(const TestRequest &)>;

    explicit TestHttpServer(QObject *parent = nullptr)
        : QObject(parent)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    const QList<TestRequest> &requests() const { return m_requests; }
    int count(const QByteArray &path) const
    {
        return int(std::count_if(m_requests.begin(), m_requests.end(),
                                 [&](const TestRequest &request) { return request.path == path; }));
    }

    // Held requests whose client is still connected.
    int heldCount() const
    {
        return int(std::count_if(m_held.begin(), m_held.end(), [](const QPointer<QTcpSocket> &socket) {
            return socket && socket->state() == QAbstractSocket::ConnectedState;
        }));
    }
    void release(const TestAnswer &answer)
    {
        const auto held = std::exchange(m_held, {});
        for (const QPointer<QTcpSocket> &socket : held) {
            if (socket)
                send(socket, answer);
        }
    }

private:
    void readFrom(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        m_buffers.remove(socket);

        TestRequest request;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        m_requests.append(request);

        const TestAnswer answer = m_handler ? m_handler(request) : TestAnswer::json(404, {});
        if (answer.hold)
            m_held.append(socket);
        else
            send(socket, answer);
    }

    static void send(QTcpSocket *socket, const TestAnswer &answer)
    {
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
        response += "Content-Type: " + answer.contentType + "\r\n";
        response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        response += answer.extraHeaders;
        response += "Connection: close\r\n\r\n";
        response += answer.body;
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Handler m_handler;
    QList<TestRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_held;
};
