#include "controlserver.h"

#include "tunnelprotocol.h"
#include "tunnelrequest.h"
#include "tunnelservice.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>

namespace {

const char *bufferProperty = "corvaneRequestBuffer";
constexpr int refusalLogIntervalMs = 1000;
constexpr int refusalsLoggedPerInterval = 10;
const char *uidProperty = "corvanePeerUid";

} // namespace

ControlServer::ControlServer(AccessPolicy policy, TunnelService &service, QObject *parent)
    : QObject(parent)
    , m_policy(std::move(policy))
    , m_service(service)
{
    connect(&m_server, &QLocalServer::newConnection, this, &ControlServer::accept);
    m_service.setNotifier([this](quintptr connection, const QJsonObject &event) {
        // A reply may drop a client that does not read: no iterating on after it.
        for (QLocalSocket *socket : std::as_const(m_clients)) {
            if (quintptr(socket) == connection) {
                reply(socket, event);
                break;
            }
        }
    });
}

Result<> ControlServer::listen(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return Failed(QStringLiteral("cannot create %1").arg(folder));
    const int total = m_limits.fitToDescriptorLimit();
    qDebug() << "[Tunnel] at most" << total << "connections," << ConnectionLimits::defaultPerUser << "per user";
    QLocalServer::removeServer(path);
    m_server.setSocketOptions(QLocalServer::WorldAccessOption);
    if (!m_server.listen(path))
        return Failed(m_server.errorString());
    return {};
}

void ControlServer::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        // Nothing a client sends piles up here: reading stops at the limit.
        socket->setReadBufferSize(maximumRequestBytes + 1);
        const auto peer = AccessPolicy::peerOf(int(socket->socketDescriptor()));
        const bool admitted = peer && m_limits.admit(peer->uid);
        if (!admitted)
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peer) {
            refuse(socket, TunnelProtocol::Error::notAllowed, QStringLiteral("the peer's credentials are unknown"));
            continue;
        }
        if (!admitted) {
            if (m_overLimitLog.mayLog("over the connection limits"))
                qWarning().noquote() << "[Tunnel] refused a client: uid" << peer->uid << "pid" << peer->pid
                                     << "has too many connections";
            refuse(socket, TunnelProtocol::Error::tooManyConnections,
                   QStringLiteral("too many connections to the tunnel service"));
            continue;
        }
        admit(socket, *peer);
    }
}

void ControlServer::admit(QLocalSocket *socket, const AccessPolicy::Peer &peer)
{
    const auto key = quintptr(socket);
    const uid_t uid = peer.uid;
    socket->setProperty(uidProperty, qint64(uid));
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, key, uid] {
        m_clients.remove(socket);
        m_limits.release(uid);
        m_service.connectionClosed(key);
        socket->deleteLater();
    });
    const auto notAllowed = [this, socket, peer](const QString &why) {
        if (m_notAllowedLog.mayLog("who are not allowed"))
            qWarning().noquote() << "[Tunnel] refused a client: uid" << peer.uid << "gid" << peer.gid << "pid"
                                 << peer.pid << "is not allowed"
                                 << (why.isEmpty() ? QString() : QStringLiteral("(%1)").arg(why));
        refuse(socket, TunnelProtocol::Error::notAllowed, QStringLiteral("this user may not use the tunnel service"));
    };
    if (m_policy.allows(peer))
        return open(socket);
    m_polkit.check(peer, socket, [this, socket, notAllowed](bool allowed, const QString &why) {
        if (socket->state() != QLocalSocket::ConnectedState)
            return;
        if (allowed)
            open(socket);
        else
            notAllowed(why);
    });
}

void ControlServer::open(QLocalSocket *socket)
{
    m_clients.insert(socket);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    if (socket->bytesAvailable())
        readFrom(socket);
}

void ControlServer::refuse(QLocalSocket *socket, const QString &code, const QString &message)
{
    if (reply(socket, TunnelService::refusal(code, message)))
        socket->disconnectFromServer();
}

void ControlServer::readFrom(QLocalSocket *socket)
{
    const auto refuseTooLong = [this, socket] {
        qWarning() << "[Tunnel] refused a request longer than" << maximumRequestBytes << "bytes; closing";
        socket->setProperty(bufferProperty, QByteArray());
        refuse(socket, TunnelProtocol::Error::requestTooLong,
               QStringLiteral("a request may be at most %1 bytes").arg(maximumRequestBytes));
    };
    QByteArray buffer = socket->property(bufferProperty).toByteArray() + socket->readAll();
    for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
        if (end > maximumRequestBytes)
            return refuseTooLong();
        const QByteArray line = buffer.left(end);
        buffer.remove(0, end + 1);
        const auto request = TunnelRequest::parse(line);
        const TunnelService::Caller caller{uid_t(socket->property(uidProperty).toLongLong()), quintptr(socket)};
        const bool connected = request
            ? reply(socket, m_service.handle(*request, caller))
            : reply(socket, TunnelService::refusal(request.error().code, request.error().message));
        if (!request)
            qWarning().noquote() << "[Tunnel] refused a request:" << request.error().code << "-"
                                 << request.error().message;
        if (!connected)
            return;
    }
    if (buffer.size() > maximumRequestBytes)
        return refuseTooLong();
    socket->setProperty(bufferProperty, buffer);
}

bool ControlServer::reply(QLocalSocket *socket, const QJsonObject &answer)
{
    socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
    socket->flush();
    if (socket->bytesToWrite() <= maximumQueuedReplyBytes)
        return true;
    qWarning() << "[Tunnel] dropped a client that left" << socket->bytesToWrite() << "bytes of answers unread";
    socket->abort();
    return false;
}

bool ControlServer::RefusalLog::mayLog(const char *what)
{
    if (!window.isValid() || window.elapsed() >= refusalLogIntervalMs) {
        if (notLogged > 0)
            qWarning().noquote() << "[Tunnel]" << notLogged << "more clients" << what << "were refused, not logged";
        window.start();
        logged = 0;
        notLogged = 0;
    }
    if (logged < refusalsLoggedPerInterval) {
        ++logged;
        return true;
    }
    ++notLogged;
    return false;
}
