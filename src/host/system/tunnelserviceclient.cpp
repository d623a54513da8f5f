#include "tunnelserviceclient.h"

#include "tunnelprotocol.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QJsonDocument>

namespace Key = TunnelProtocol::Key;

namespace {

constexpr qsizetype maximumReplyBytes = 64 * 1024;

} // namespace

TunnelServiceClient::TunnelServiceClient(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
    m_limit.setSingleShot(true);
    connect(&m_socket, &QLocalSocket::readyRead, this, &TunnelServiceClient::readReplies);
    connect(&m_socket, &QLocalSocket::disconnected, this, [this] {
        failAll();
        if (!m_closing)
            Q_EMIT connectionLost();
    });
    connect(&m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        if (m_socket.state() != QLocalSocket::UnconnectedState)
            return; // "disconnected" follows
        failAll();
        if (!m_closing)
            Q_EMIT connectionLost();
    });
    connect(&m_limit, &QTimer::timeout, this, [this] {
        qDebug() << "[Tunnel] the tunnel service did not answer in time";
        // Replies come in order: after a lost one the connection is unusable.
        close();
    });
}

TunnelServiceClient::~TunnelServiceClient()
{
    // The socket goes after the queue and the timer: its last signals must
    // not reach them, nor a half-destroyed owner through a pending handler.
    m_socket.disconnect(this);
    m_socket.abort();
    m_pending.clear();
}

bool TunnelServiceClient::probe(const QString &socketPath, std::chrono::milliseconds limit)
{
    const auto answer = ask(socketPath, {{Key::method, TunnelProtocol::Method::hello}}, limit);
    return answer && answer->value(Key::ok).toBool()
        && answer->value(Key::service).toString() == TunnelProtocol::serviceName;
}

std::optional<QJsonObject> TunnelServiceClient::ask(const QString &socketPath, const QJsonObject &request,
                                                    std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return std::nullopt;
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < maximumReplyBytes) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return std::nullopt;
        reply += socket.readAll();
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply.left(reply.indexOf('\n')));
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

void TunnelServiceClient::connectToService()
{
    m_closing = false;
    m_socket.connectToServer(m_socketPath);
}

void TunnelServiceClient::request(const QJsonObject &request, std::chrono::milliseconds limit, ReplyHandler handler)
{
    if (m_socket.state() == QLocalSocket::UnconnectedState) {
        QMetaObject::invokeMethod(
            this, [handler] { handler(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    m_pending.enqueue({std::move(handler), limit});
    m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    if (!m_limit.isActive())
        armTimer();
}

void TunnelServiceClient::close()
{
    m_closing = true;
    failAll();
    m_socket.abort();
}

void TunnelServiceClient::readReplies()
{
    m_buffer += m_socket.readAll();
    for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
        const QJsonObject reply = QJsonDocument::fromJson(m_buffer.left(end)).object();
        m_buffer.remove(0, end + 1);
        if (reply.contains(Key::event)) {
            Q_EMIT eventReceived(reply);
            continue;
        }
        if (m_pending.isEmpty())
            continue;
        const Pending pending = m_pending.dequeue();
        m_limit.stop();
        if (!m_pending.isEmpty())
            armTimer();
        pending.handler(reply);
    }
    if (m_buffer.size() > maximumReplyBytes)
        close();
}

void TunnelServiceClient::failAll()
{
    m_limit.stop();
    m_buffer.clear();
    const QQueue<Pending> pending = std::exchange(m_pending, {});
    for (const Pending &each : pending)
        each.handler(std::nullopt);
}

void TunnelServiceClient::armTimer()
{
    m_limit.start(m_pending.head().limit);
}
