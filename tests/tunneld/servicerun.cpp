#include "servicerun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QThread>

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int replyLimitMs = 30000;

QString serviceBinary()
{
    // Benchmarks started by hand sit beside the service in the build.
    return qEnvironmentVariable("CORVANE_BIN_DIR", QCoreApplication::applicationDirPath())
        + QStringLiteral("/corvane-tunneld");
}

} // namespace

ServiceRun::ServiceRun(QString ns, QString socketPath, QString stateDir, QString interfacePrefix)
    : m_ns(std::move(ns))
    , m_socketPath(std::move(socketPath))
    , m_stateDir(std::move(stateDir))
    , m_interfacePrefix(std::move(interfacePrefix))
    // DNS changes go to a resolver file beside the socket, never the machine's.
    , m_extraArguments{QStringLiteral("--dns"), QStringLiteral("file"), QStringLiteral("--resolver-file"),
                       QFileInfo(m_socketPath).dir().filePath(QStringLiteral("resolv.conf"))}
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

ServiceRun::~ServiceRun()
{
    stop();
}

bool ServiceRun::start()
{
    const QStringList arguments{QStringLiteral("netns"),
                                QStringLiteral("exec"),
                                m_ns,
                                serviceBinary(),
                                QStringLiteral("--socket"),
                                m_socketPath,
                                QStringLiteral("--state-dir"),
                                m_stateDir,
                                QStringLiteral("--interface-prefix"),
                                m_interfacePrefix};
    m_process.start(QStringLiteral("ip"), arguments + m_extraArguments);
    if (!m_process.waitForStarted())
        return false;
    const QDeadlineTimer deadline(replyLimitMs);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        if (auto socket = connect()) {
            const auto hello = request(*socket, QJsonObject{{QStringLiteral("method"), QStringLiteral("hello")}});
            if (hello && hello->value(QLatin1String("ok")).toBool())
                return true;
        }
        m_process.waitForReadyRead(50);
    }
    return false;
}

void ServiceRun::killHard()
{
    ::kill(pid_t(m_process.processId()), SIGKILL);
    m_process.waitForFinished();
}

void ServiceRun::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString ServiceRun::log()
{
    while (m_process.waitForReadyRead(200))
        m_log += m_process.readAll();
    m_log += m_process.readAll();
    return QString::fromUtf8(m_log);
}

std::unique_ptr<QLocalSocket> ServiceRun::connect() const
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(m_socketPath);
    if (!socket->waitForConnected(1000))
        return nullptr;
    return socket;
}

std::optional<QJsonObject> ServiceRun::request(QLocalSocket &socket, const QJsonObject &request)
{
    return ServiceRun::request(socket, QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
}

std::optional<QJsonObject> ServiceRun::request(QLocalSocket &socket, const QByteArray &line)
{
    socket.write(line);
    socket.flush();
    const QDeadlineTimer deadline(replyLimitMs);
    for (;;) {
        const std::optional<QJsonObject> next = nextLine(socket, deadline);
        if (!next || !next->contains(QLatin1String("event")))
            return next;
    }
}

std::optional<QJsonObject> ServiceRun::nextEvent(QLocalSocket &socket, const QString &kind, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const std::optional<QJsonObject> next = nextLine(socket, deadline);
        if (!next || next->value(QLatin1String("event")).toString() == kind)
            return next;
    }
}

std::optional<QJsonObject> ServiceRun::nextLine(QLocalSocket &socket, const QDeadlineTimer &deadline)
{
    while (!socket.canReadLine() && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
    }
    if (!socket.canReadLine())
        return std::nullopt;
    return QJsonDocument::fromJson(socket.readLine().trimmed()).object();
}

std::optional<QJsonObject> ServiceRun::requestAs(uid_t uid, gid_t gid, const QByteArray &line) const
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const QByteArray path = m_socketPath.toLocal8Bit();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only plain system calls from here on: this is a copy of a Qt process.
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(4);
        [[maybe_unused]] auto sent = ::write(fd, line.constData(), size_t(line.size()));
        char buffer[4096];
        ssize_t received;
        // Up to the first answer: an allowed user's connection stays open.
        while ((received = ::read(fd, buffer, sizeof buffer)) > 0) {
            [[maybe_unused]] auto copied = ::write(channel[1], buffer, size_t(received));
            if (std::memchr(buffer, '\n', size_t(received)))
                break;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray reply;
    char buffer[4096];
    pollfd waiting{channel[0], POLLIN, 0};
    while (::poll(&waiting, 1, replyLimitMs) > 0) {
        const ssize_t received = ::read(channel[0], buffer, sizeof buffer);
        if (received <= 0)
            break;
        reply.append(buffer, received);
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!reply.contains('\n'))
        return std::nullopt;
    return QJsonDocument::fromJson(reply.left(reply.indexOf('\n'))).object();
}

QByteArray ServiceRun::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ServiceRun::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
