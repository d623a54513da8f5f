#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// One request as the server saw it; the path is without the "/api" prefix
// ("/api/branding" is "/branding", "/logo.png" stays).
struct HttpRequest
{
    QByteArray method;
    QString path;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;

    QJsonObject json() const;
    // The token after "Bearer ", empty without one.
    QByteArray bearer() const;
};

// What the server does with one request.
struct HttpAnswer
{
    enum class Kind { respond, hold, close, reset };
    Kind kind = Kind::respond;
    int status = 200;
    QByteArray body = "{}";
    QByteArray contentType = "application/json";
    // Further header lines, each ending in CRLF.
    QByteArray extraHeaders{};

    static HttpAnswer json(int status, const QJsonObject &body);
    static HttpAnswer raw(int status, const QByteArray &body, const QByteArray &contentType = "application/json");
    // Keep the connection open without answering until answerHeld().
    static HttpAnswer hold();
    // Close the connection without an answer.
    static HttpAnswer close();
    // Reset the connection (RST) without an answer.
    static HttpAnswer reset();
};

// A scriptable HTTP/1.1 server on 127.0.0.1 with kept-alive connections.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<HttpAnswer(const HttpRequest &)>;

    explicit LoopbackHttpServer(QObject *parent = nullptr);

    // Listens on 127.0.0.1 with a free port.
    bool listen(QTcpServer *server = nullptr);
    QUrl baseUrl() const;                   // scheme://127.0.0.1:port/api
    QString url(const QString &path) const; // scheme://127.0.0.1:port + path
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    const QList<HttpRequest> &requests() const { return m_requests; }
    QList<HttpRequest> requestsTo(const QString &path) const;
    int count(const QString &path) const { return requestsTo(path).size(); }

    // Requests held open and still connected.
    int heldCount() const;
    // Answers every held request.
    void answerHeld(const HttpAnswer &answer);

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const HttpAnswer &answer);

    QTcpServer *m_server = nullptr;
    QString m_scheme = QStringLiteral("http");
    Handler m_handler;
    QList<HttpRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_held;
};
