#include "singleinstance.h"

#include "runtimefolder.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int lockWaitMs = 5000;
constexpr int staleCheckMs = 1000;
constexpr int requestTimeoutMs = 5000;

// The user id on the other end of a local socket.
std::optional<uid_t> peerUid(QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials.uid;
}

QJsonObject refusal(const QString &message)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}};
}

QByteArray line(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

SingleInstance::SingleInstance(const QString &dataDir, QObject *parent)
    : QObject(parent)
    , m_path(socketPath(dataDir))
{}

SingleInstance::~SingleInstance() = default;

Result<QString> SingleInstance::socketPath(const QString &dataDir)
{
    const Result<QString> folder = RuntimeFolder::find();
    if (!folder)
        return Failed(QStringLiteral("no private folder for the application's socket: %1").arg(folder.error()));
    const QByteArray digest =
        QCryptographicHash::hash(QDir(dataDir).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString name = QStringLiteral("corvane-%1-%2.sock").arg(::getuid()).arg(QString::fromLatin1(digest));
    return QDir(*folder).filePath(name);
}

std::optional<QJsonObject> SingleInstance::ask(const QJsonObject &request, int timeoutMs) const
{
    if (!m_path)
        return refusal(m_path.error());
    const QString &path = *m_path;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(std::min(timeoutMs, staleCheckMs)))
        return std::nullopt; // nobody, or a socket left by a crash
    if (const std::optional<uid_t> peer = peerUid(&socket); peer != ::getuid()) {
        qWarning().noquote() << "[Instance] not talking to" << path << "- another user listens on it";
        return refusal(QStringLiteral("%1 is another user's socket (uid %2)")
                           .arg(path, peer ? QString::number(*peer) : QStringLiteral("unknown")));
    }
    socket.write(line(request));
    if (!socket.waitForBytesWritten(timeoutMs))
        return std::nullopt;
    QByteArray answer;
    while (!answer.endsWith('\n')) {
        if (!socket.waitForReadyRead(timeoutMs))
            return refusal(QStringLiteral("the running application did not answer"));
        answer += socket.readAll();
    }
    return QJsonDocument::fromJson(answer).object();
}

Result<> SingleInstance::becomeInstance()
{
    if (!m_path)
        return Failed(m_path.error());
    const QString &path = *m_path;
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMs))
        return Failed(QStringLiteral("another launch holds %1.lock").arg(path));
    if (const auto answer = ask({{QStringLiteral("cmd"), QStringLiteral("ping")}}, staleCheckMs)) {
        return Failed(answer->value(QStringLiteral("ok")).toBool() ? QStringLiteral("another instance is running")
                                                                   : answer->value(QStringLiteral("error")).toString());
    }
    // Nobody answers: what is left is a crashed run's socket.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        const QString why = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return Failed(why);
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return {};
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (peerUid(socket) != ::getuid()) {
            qWarning() << "[Instance] refused a connection from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        receive(socket);
    }
}

void SingleInstance::receive(QLocalSocket *socket)
{
    // A peer that never finishes its line is let go.
    auto *patience = new QTimer(socket);
    patience->setSingleShot(true);
    connect(patience, &QTimer::timeout, socket, &QLocalSocket::abort);
    patience->start(requestTimeoutMs);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, patience] {
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf('\n');
        if (end < 0 && buffer->size() <= maxRequestBytes)
            return;
        patience->stop();
        socket->disconnect(this); // one request per connection
        if (end < 0 || end > maxRequestBytes) {
            socket->abort();
            return;
        }
        answer(socket, QJsonDocument::fromJson(buffer->left(end)).object());
    });
}

QCoro::Task<> SingleInstance::answer(QLocalSocket *socket, QJsonObject command)
{
    const QPointer<QLocalSocket> guard(socket);
    const QString name = command.value(QStringLiteral("cmd")).toString();
    QJsonObject reply;
    if (name == QLatin1String("ping")) {
        reply = {{QStringLiteral("ok"), true}};
    } else if (name == QLatin1String("activate")) {
        Q_EMIT activationRequested(command.value(QStringLiteral("activationToken")).toString());
        reply = {{QStringLiteral("ok"), true}};
    } else if (m_handler) {
        reply = co_await m_handler(command);
    } else {
        reply = refusal(QStringLiteral("unknown command"));
    }
    if (!guard)
        co_return; // the asking launch gave up
    socket->write(line(reply));
    socket->disconnectFromServer();
}
