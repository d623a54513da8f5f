#include "otherlocaluser.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int waitMs = 10000;

bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    return tool.waitForFinished(waitMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

sockaddr_un addressOf(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
    return address;
}

// In a forked child: plain system calls only from here on.
void becomeUser(uid_t uid, gid_t gid)
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
        ::_exit(120);
}

} // namespace

OtherLocalUser::OtherLocalUser()
{
    if (::geteuid() != 0)
        return;
    const QString name = QStringLiteral("cvtest%1").arg(QCoreApplication::applicationPid());
    if (!runTool(QStringLiteral("useradd"),
                 {QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--user-group"),
                  QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), name}))
        return;
    m_name = name;
    if (const passwd *entry = ::getpwnam(name.toLocal8Bit().constData())) {
        m_uid = entry->pw_uid;
        m_gid = entry->pw_gid;
    }
}

OtherLocalUser::~OtherLocalUser()
{
    stopListening();
    if (!m_name.isEmpty())
        runTool(QStringLiteral("userdel"), {m_name});
}

bool OtherLocalUser::listen(const QStringList &folders, const QString &socketPath, const QByteArray &answer)
{
    stopListening();
    // What the listener is sent lands in memory both sides share.
    m_receivedFd = ::memfd_create("received", 0);
    int ready[2];
    if (m_receivedFd < 0 || ::pipe(ready) != 0)
        return false;
    QList<QByteArray> paths;
    for (const QString &folder : folders)
        paths.append(folder.toLocal8Bit());
    const sockaddr_un address = addressOf(socketPath.toLocal8Bit());
    const int received = m_receivedFd;

    m_listener = ::fork();
    if (m_listener == 0) {
        ::close(ready[0]);
        becomeUser(m_uid, m_gid);
        for (const QByteArray &path : paths)
            ::mkdir(path.constData(), S_IRWXU);
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(server, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0
            || ::listen(server, 8) != 0)
            ::_exit(121);
        (void)!::write(ready[1], "1", 1);
        for (;;) {
            const int peer = ::accept(server, nullptr, nullptr);
            if (peer < 0)
                continue;
            char buffer[4096];
            const ssize_t size = ::read(peer, buffer, sizeof buffer);
            if (size > 0)
                (void)!::write(received, buffer, size_t(size));
            (void)!::write(peer, answer.constData(), size_t(answer.size()));
            ::close(peer);
        }
    }
    ::close(ready[1]);
    char signal = 0;
    const bool started = m_listener > 0 && ::read(ready[0], &signal, 1) == 1;
    ::close(ready[0]);
    return started;
}

QByteArray OtherLocalUser::received() const
{
    QByteArray bytes;
    if (m_receivedFd < 0)
        return bytes;
    char buffer[4096];
    ssize_t size = 0;
    off_t offset = 0;
    while ((size = ::pread(m_receivedFd, buffer, sizeof buffer, offset)) > 0) {
        bytes.append(buffer, size);
        offset += size;
    }
    return bytes;
}

void OtherLocalUser::stopListening()
{
    if (m_listener > 0) {
        ::kill(m_listener, SIGKILL);
        ::waitpid(m_listener, nullptr, 0);
        m_listener = -1;
    }
    if (m_receivedFd >= 0) {
        ::close(m_receivedFd);
        m_receivedFd = -1;
    }
}

std::optional<QByteArray> OtherLocalUser::knock(const QString &socketPath, const QByteArray &request) const
{
    int answer[2];
    if (::pipe(answer) != 0)
        return std::nullopt;
    const sockaddr_un address = addressOf(socketPath.toLocal8Bit());
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        becomeUser(m_uid, m_gid);
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0)
            ::_exit(1);
        (void)!::write(socket, request.constData(), size_t(request.size()));
        char buffer[4096];
        ssize_t size = 0;
        while ((size = ::read(socket, buffer, sizeof buffer)) > 0)
            (void)!::write(answer[1], buffer, size_t(size));
        ::_exit(0);
    }
    ::close(answer[1]);
    // The other side may be this process's own event loop: keep it turning.
    int status = -1;
    if (!QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, waitMs)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    QByteArray bytes;
    ::fcntl(answer[0], F_SETFL, O_NONBLOCK);
    char buffer[4096];
    ssize_t size = 0;
    while ((size = ::read(answer[0], buffer, sizeof buffer)) > 0)
        bytes.append(buffer, size);
    ::close(answer[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return bytes;
}
