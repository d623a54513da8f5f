/*
 * Serves HTTP on loopback and answers each request from the upstream server or with an injected
 * fault. FaultProxy accepts clients and holds the fault and count tables. One FaultProxyConnection
 * per client gathers bytes, takes one request, looks up the fault for its path, then forwards,
 * streams, drips or sends a canned answer. m_busy holds back later requests until finish() frees
 * the connection. Socket and timer signals drive all this, so an event loop has to run, and
 * listen() has to come before url().
 */
#include "faultproxy.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace {

constexpr qint64 kStreamPiece = 64 * 1024;
// The client's socket buffer stays below this while streaming.
constexpr qint64 kStreamBacklog = 256 * 1024;
constexpr int kDripIntervalMs = 1000;

struct ParsedRequest
{
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// One complete request from the front of `buffer`, which loses it.
std::optional<ParsedRequest> takeRequest(QByteArray &buffer)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    ParsedRequest request;
    // Splitting at \n leaves a \r on the line, which trimmed() takes off; value() gives an empty
    // array for a missing part.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qint64 length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
        request.headers.append({name, value});
    }
    // The body may lag behind the header. Nothing is removed yet, so the next read parses the
    // request again from its start. With headerEnd at 100 and a length of 20, 124 bytes are
    // needed.
    if (buffer.size() < headerEnd + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    return request;
}

struct ParsedResponse
{
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// A complete upstream response in `bytes`, or nothing while it is not complete.
std::optional<ParsedResponse> parseResponse(const QByteArray &bytes, bool closed)
{
    const qsizetype headerEnd = bytes.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = bytes.left(headerEnd).split('\n');
    ParsedResponse response;
    response.status = lines.value(0).split(' ').value(1).toInt();
    // Unset differs from zero: a length of 0 completes the response at once, while no length makes
    // the body run until the upstream closes.
    std::optional<qint64> length;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "transfer-encoding")
            chunked = value.toLower().contains("chunked");
        else if (name == "content-type")
            response.contentType = value;
    }
    const QByteArray rest = bytes.mid(headerEnd + 4);
    // Chunked framing wins when both headers are present. For 5\r\nhello\r\n0\r\n\r\n the first
    // size line ends at 1, the data starts at 3 and the next size line at 1 + 2 + 5 + 2 = 10,
    // where size 0 ends the body.
    if (chunked) {
        qsizetype at = 0;
        for (;;) {
            const qsizetype lineEnd = rest.indexOf("\r\n", at);
            if (lineEnd < 0)
                return std::nullopt;
            bool ok = false;
            const qint64 size = rest.mid(at, lineEnd - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok)
                return std::nullopt;
            if (size == 0)
                return response;
            if (rest.size() < lineEnd + 2 + size + 2)
                return std::nullopt;
            response.body += rest.mid(lineEnd + 2, size);
            at = lineEnd + 2 + size + 2;
        }
    }
    if (length) {
        if (rest.size() < *length)
            return std::nullopt;
        response.body = rest.left(*length);
        return response;
    }
    if (!closed)
        return std::nullopt;
    response.body = rest;
    return response;
}

// Without a length the header announces chunked framing, so the caller then has to send the body
// through chunk().
QByteArray head(int status, const QByteArray &contentType, std::optional<qint64> length)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: " + contentType + "\r\n";
    if (length)
        bytes += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    else
        bytes += "Transfer-Encoding: chunked\r\n";
    return bytes + "Connection: keep-alive\r\n\r\n";
}

QByteArray whole(int status, const QByteArray &contentType, const QByteArray &body)
{
    return head(status, contentType, body.size()) + body;
}

// The answer with every top-level value replaced by null (an object stays
// an object; anything else becomes null itself).
QByteArray nulled(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Invalid JSON ends here too, as do lists. {"id":7,"tags":[1]} goes on and becomes
    // {"id":null,"tags":null}.
    if (!document.isObject())
        return "null";
    QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        it.value() = QJsonValue::Null;
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// One client connection: its requests in order, each answered (or spoiled)
// before the next one is read.
class FaultProxyConnection : public QObject
{
public:
    // Being a child of the proxy is what registers a connection: openConnections() and
    // dropConnections() search the children.
    FaultProxyConnection(FaultProxy *proxy, QTcpSocket *client)
        : QObject(proxy)
        , m_proxy(proxy)
        , m_client(client)
    {
        client->setParent(this);
        connect(client, &QTcpSocket::readyRead, this, &FaultProxyConnection::readClient);
        // Upstream sockets and the drip timer are children of the connection, so a client that
        // leaves also ends the work in progress.
        connect(client, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        connect(client, &QTcpSocket::bytesWritten, this, &FaultProxyConnection::stream);
        // Bytes that came in before readyRead was connected may raise no new signal.
        readClient();
    }

    void drop() { m_client->abort(); }

private:
    void readClient()
    {
        m_in += m_client->readAll();
        next();
    }

    void next()
    {
        if (m_busy)
            return;
        std::optional<ParsedRequest> request = takeRequest(m_in);
        if (!request)
            return;
        m_busy = true;
        const QString path = m_proxy->pathOf(request->target);
        m_proxy->noteRequest(path);
        const Fault fault = m_proxy->faultFor(path).value_or(Fault::none);
        switch (fault) {
        case Fault::none:
        case Fault::nulls:
        case Fault::drip:
            forward(*request, fault);
            return;
        case Fault::garbage:
            return finish(whole(200, "application/json", "<html><body>\x01 not json {{{"));
        case Fault::wrongShape:
            return finish(whole(200, "application/json", R"([{"unexpected":true},2,"three"])"));
        case Fault::status500:
            return finish(whole(500, "text/plain", "Internal Server Error"));
        case Fault::status503:
            return finish(whole(503, "text/html", "<html><body>Service Unavailable</body></html>"));
        case Fault::huge:
            m_streamLeft = FaultProxy::hugeBytes;
            m_client->write(head(200, "application/json", FaultProxy::hugeBytes) + "{\"pad\":\"");
            // The opening {"pad":" is 8 bytes and part of the announced length, which leaves
            // 67108864 - 8 bytes for stream().
            m_streamLeft -= 8;
            return stream();
        case Fault::endless:
            m_endless = true;
            m_client->write(head(200, "application/json", std::nullopt));
            m_client->write(chunk("{\"servers\":["));
            return stream();
        case Fault::reset: {
            // A zero linger time turns the close into a reset.
            const linger immediately{1, 0};
            ::setsockopt(int(m_client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
            // Has to follow setsockopt(), as the descriptor is gone once the socket is closed.
            m_client->abort();
            return;
        }
        case Fault::silence:
            return; // busy for good: nothing more is read or answered
        }
    }

    // The size is hexadecimal: the 12 bytes of {"servers":[ go out behind a size line of c. Empty
    // data would give size 0, which ends a chunked body.
    static QByteArray chunk(const QByteArray &data)
    {
        return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
    }

    // Keeps a huge or endless answer flowing as fast as the client reads it.
    void stream()
    {
        // bytesWritten fires for ordinary answers too; those set neither field and leave here.
        if (!m_endless && m_streamLeft <= 0)
            return;
        // The limit is checked before each write, so the last piece can take the buffer past it.
        // The loop then pauses until bytesWritten calls again. Without the state check it could
        // spin on a lost connection whose buffer no longer grows.
        while (m_client->bytesToWrite() < kStreamBacklog && m_client->state() == QAbstractSocket::ConnectedState) {
            if (m_endless) {
                // Built once and shared: 37 bytes times 1500 make 55500 bytes per chunk, and the
                // trailing comma lets the next entry follow.
                static const QByteArray entry = QByteArray(R"({"id":1,"name":"x","ip":"127.0.0.1"},)").repeated(1500);
                m_client->write(chunk(entry));
                continue;
            }
            const qint64 piece = std::min(m_streamLeft, kStreamPiece);
            m_client->write(QByteArray(piece, 'x'));
            m_streamLeft -= piece;
            if (m_streamLeft <= 0)
                return;
        }
    }

    void forward(const ParsedRequest &request, Fault fault)
    {
        const QUrl upstream = m_proxy->m_upstream;
        auto *socket = new QTcpSocket(this);
        QByteArray bytes = request.method + ' ' + request.target + " HTTP/1.1\r\n";
        for (const auto &[name, value] : request.headers) {
            // Both are written anew below: Host has to name the upstream, and Connection: close
            // lets a body without a length end with the connection.
            if (name.compare("connection", Qt::CaseInsensitive) == 0 || name.compare("host", Qt::CaseInsensitive) == 0)
                continue;
            bytes += name + ": " + value + "\r\n";
        }
        bytes += "Host: " + upstream.host().toUtf8() + ':' + QByteArray::number(upstream.port()) + "\r\n";
        bytes += "Connection: close\r\n\r\n" + request.body;
        // The callbacks outlive this call, so they share ownership of the buffer and the flag.
        auto received = std::make_shared<QByteArray>();
        auto done = std::make_shared<bool>(false);
        // Runs after each read and when the upstream closes or fails. The first call that finds a
        // full response, or learns that none will come, settles the request; done turns later
        // calls into no-ops.
        const auto complete = [this, socket, received, done, fault](bool closed) {
            if (*done)
                return;
            const std::optional<ParsedResponse> response = parseResponse(*received, closed);
            if (!response) {
                if (closed) {
                    *done = true;
                    socket->deleteLater();
                    m_client->abort();
                }
                return;
            }
            *done = true;
            // Detached first, since abort() can emit disconnected and enter this callback again.
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            const QByteArray body = fault == Fault::nulls ? nulled(response->body) : response->body;
            // Status, content type and body carry over, the other headers do not. The body is
            // already unchunked and nulled() may have changed its size, so it gets a new header
            // with a matching length.
            const QByteArray answer = whole(response->status, response->contentType, body);
            if (fault == Fault::drip)
                startDrip(answer);
            else
                finish(answer);
        };
        connect(socket, &QTcpSocket::connected, this, [socket, bytes] { socket->write(bytes); });
        connect(socket, &QTcpSocket::readyRead, this, [socket, received, complete] {
            *received += socket->readAll();
            complete(false);
        });
        connect(socket, &QTcpSocket::disconnected, this, [complete] { complete(true); });
        connect(socket, &QTcpSocket::errorOccurred, this, [complete] { complete(true); });
        socket->connectToHost(upstream.host(), quint16(upstream.port()));
    }

    void startDrip(const QByteArray &answer)
    {
        // The header drips too. An answer of 120 bytes takes 120 ticks, and tick 121 finds m_drip
        // empty and calls finish(). m_busy stays set all that time.
        m_drip = answer;
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            if (m_drip.isEmpty()) {
                timer->deleteLater();
                finish({});
                return;
            }
            m_client->write(m_drip.left(1));
            m_drip.remove(0, 1);
        });
        timer->start(kDripIntervalMs);
    }

    void finish(const QByteArray &answer)
    {
        // Empty after a drip, whose bytes are already written.
        if (!answer.isEmpty())
            m_client->write(answer);
        m_busy = false;
        // Going through the event loop keeps a row of buffered requests from nesting next() and
        // finish() ever deeper. With this as context, the call is dropped if the connection is
        // destroyed first.
        QTimer::singleShot(0, this, [this] { next(); });
    }

    FaultProxy *m_proxy;
    QTcpSocket *m_client;
    QByteArray m_in;
    // Set when a request is taken and cleared in finish() alone; meanwhile client bytes gather in
    // m_in.
    bool m_busy = false;
    bool m_endless = false;
    qint64 m_streamLeft = 0;
    QByteArray m_drip;
};

FaultProxy::FaultProxy(QUrl upstream, QObject *parent)
    : QObject(parent)
    , m_upstream(std::move(upstream))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting clients, so the loop runs until none is left.
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            new FaultProxyConnection(this, socket);
    });
}

FaultProxy::~FaultProxy()
{
    dropConnections();
}

bool FaultProxy::listen()
{
    // Port 0 lets the system pick a free one, which throughProxy() reads back.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl FaultProxy::url() const
{
    return throughProxy(m_upstream);
}

QUrl FaultProxy::throughProxy(const QUrl &upstreamUrl) const
{
    QUrl url = upstreamUrl;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server.serverPort());
    return url;
}

int FaultProxy::openConnections() const
{
    // A closed connection still counts until its deleteLater() has run, so the event loop has to
    // turn before the number falls.
    return int(findChildren<FaultProxyConnection *>(Qt::FindDirectChildrenOnly).size());
}

void FaultProxy::dropConnections()
{
    const auto connections = findChildren<FaultProxyConnection *>(Qt::FindDirectChildrenOnly);
    for (FaultProxyConnection *connection : connections)
        connection->drop();
}

std::optional<Fault> FaultProxy::faultFor(const QString &path) const
{
    // An exact entry beats "*", so injecting Fault::none for one path exempts it from a fault set
    // for all.
    if (const auto it = m_faults.constFind(path); it != m_faults.cend())
        return *it;
    if (const auto it = m_faults.constFind(QStringLiteral("*")); it != m_faults.cend())
        return *it;
    return std::nullopt;
}

QString FaultProxy::pathOf(const QByteArray &target) const
{
    QString path = QString::fromUtf8(target);
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path.truncate(query);
    // With the prefix /api, the target /api/servers?page=2 has lost its query above and loses its
    // prefix here, leaving /servers, the form inject() and count() use.
    const QString prefix = m_upstream.path();
    if (!prefix.isEmpty() && prefix != QLatin1String("/") && path.startsWith(prefix))
        path = path.mid(prefix.size());
    return path;
}

QString FaultProxy::name(Fault fault)
{
    switch (fault) {
    case Fault::none:
        return QStringLiteral("healthy");
    case Fault::garbage:
        return QStringLiteral("garbage");
    case Fault::wrongShape:
        return QStringLiteral("wrong shape");
    case Fault::nulls:
        return QStringLiteral("nulls");
    case Fault::huge:
        return QStringLiteral("huge");
    case Fault::endless:
        return QStringLiteral("endless");
    case Fault::drip:
        return QStringLiteral("1 byte/s drip");
    case Fault::reset:
        return QStringLiteral("reset");
    case Fault::status500:
        return QStringLiteral("500");
    case Fault::status503:
        return QStringLiteral("503");
    case Fault::silence:
        return QStringLiteral("silence");
    }
    return {};
}
