#include "controlserver.h"

#include "tunnelrequest.h"
#include "tunnelservice.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>

namespace {

const char *bufferProperty = "corvaneRequestBuffer";
const char *uidProperty = "corvanePeerUid";

} // namespace

ControlServer::ControlServer(AccessPolicy policy, TunnelService &service, QObject *parent)
    : QObject(parent)
    , m_policy(std::move(policy))
    , m_service(service)
{
    connect(&m_server, &QLocalServer::newConnection, this, &ControlServer::accept);
    m_service.setNotifier([this](quintptr connection, const QJsonObject &event) {
        for (QLocalSocket *socket : std::as_const(m_clients)) {
            if (quintptr(socket) == connection)
                reply(socket, event);
        }
    });
}

bool ControlServer::listen(const QString &path, QString *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    QLocalServer::removeServer(path);
    m_server.setSocketOptions(QLocalServer::WorldAccessOption);
    if (!m_server.listen(path)) {
        *error = m_server.errorString();
        return false;
    }
    return true;
}

void ControlServer::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        const auto peer = AccessPolicy::peerOf(int(socket->socketDescriptor()));
        if (!peer || !m_policy.allows(*peer)) {
            qWarning().noquote() << "[Tunnel] refused a client: uid" << (peer ? qint64(peer->uid) : -1) << "gid"
                                 << (peer ? qint64(peer->gid) : -1) << "pid" << (peer ? qint64(peer->pid) : -1)
                                 << "is not allowed";
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            reply(socket, TunnelService::refusal(QStringLiteral("not_allowed"),
                                                 QStringLiteral("this user may not use the tunnel service")));
            socket->disconnectFromServer();
            continue;
        }
        const auto key = quintptr(socket);
        socket->setProperty(uidProperty, qint64(peer->uid));
        m_clients.insert(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, key] {
            m_clients.remove(socket);
            m_service.connectionClosed(key);
            socket->deleteLater();
        });
        if (socket->bytesAvailable())
            readFrom(socket);
    }
}

void ControlServer::readFrom(QLocalSocket *socket)
{
    const auto refuseTooLong = [this, socket] {
        qWarning() << "[Tunnel] refused a request longer than" << maximumRequestBytes << "bytes; closing";
        reply(socket, TunnelService::refusal(QStringLiteral("request_too_long"),
                                             QStringLiteral("a request may be at most %1 bytes").arg(maximumRequestBytes)));
        socket->setProperty(bufferProperty, QByteArray());
        socket->disconnectFromServer();
    };
    QByteArray buffer = socket->property(bufferProperty).toByteArray() + socket->readAll();
    for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
        if (end > maximumRequestBytes)
            return refuseTooLong();
        const QByteArray line = buffer.left(end);
        buffer.remove(0, end + 1);
        TunnelRequest::Refusal refusal;
        const auto request = TunnelRequest::parse(line, &refusal);
        if (!request) {
            qWarning().noquote() << "[Tunnel] refused a request:" << refusal.code << "-" << refusal.message;
            reply(socket, TunnelService::refusal(refusal.code, refusal.message));
            continue;
        }
        const TunnelService::Caller caller{uid_t(socket->property(uidProperty).toLongLong()), quintptr(socket)};
        reply(socket, m_service.handle(*request, caller));
    }
    if (buffer.size() > maximumRequestBytes)
        return refuseTooLong();
    socket->setProperty(bufferProperty, buffer);
}

void ControlServer::reply(QLocalSocket *socket, const QJsonObject &answer)
{
    socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
    socket->flush();
}
