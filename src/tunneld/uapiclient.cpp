#include "uapiclient.h"

#include <QHostAddress>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int ioTimeoutSeconds = 3;
constexpr qsizetype maximumReply = 1 << 20;

QByteArray endpointText(const WireGuardProviderConfiguration &settings)
{
    const QHostAddress host(settings.endpointHost);
    const QString address = host.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(host.toString())
        : host.toString();
    return QStringLiteral("%1:%2").arg(address).arg(settings.endpointPort).toLatin1();
}

class Socket
{
public:
    Socket()
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

bool connectTo(int fd, const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    if (bytes.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    timeval limit{ioTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
}

} // namespace

UapiClient::UapiClient(QString interfaceName)
    : m_interfaceName(std::move(interfaceName))
{}

QString UapiClient::socketPath(const QString &interfaceName)
{
    return QStringLiteral("/var/run/wireguard/%1.sock").arg(interfaceName);
}

QByteArray UapiClient::setRequest(const WireGuardProviderConfiguration &settings, quint32 fwmark)
{
    QByteArray request = "set=1\n";
    request += "private_key=" + settings.privateKey.toHex() + '\n';
    request += "fwmark=" + QByteArray::number(fwmark) + '\n';
    request += "replace_peers=true\n";
    request += "public_key=" + settings.peerPublicKey.toHex() + '\n';
    request += "endpoint=" + endpointText(settings) + '\n';
    request += "persistent_keepalive_interval=" + QByteArray::number(settings.persistentKeepalive) + '\n';
    request += "replace_allowed_ips=true\n";
    for (const QString &range : settings.allowedIps)
        request += "allowed_ip=" + range.toLatin1() + '\n';
    request += '\n';
    return request;
}

std::optional<UapiStatistics> UapiClient::parseStatistics(const QByteArray &reply)
{
    UapiStatistics statistics;
    bool answered = false;
    for (const QByteArray &line : reply.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals);
        const qint64 value = line.mid(equals + 1).toLongLong();
        if (key == "rx_bytes")
            statistics.rxBytes += value;
        else if (key == "tx_bytes")
            statistics.txBytes += value;
        else if (key == "last_handshake_time_sec")
            statistics.lastHandshakeSeconds = std::max(statistics.lastHandshakeSeconds, value);
        else if (key == "errno") {
            if (value != 0)
                return std::nullopt;
            answered = true;
        }
    }
    if (!answered)
        return std::nullopt;
    return statistics;
}

bool UapiClient::isListening() const
{
    Socket socket;
    return socket.fd() >= 0 && connectTo(socket.fd(), socketPath(m_interfaceName));
}

Result<> UapiClient::configure(const WireGuardProviderConfiguration &settings, quint32 fwmark) const
{
    const auto reply = exchange(setRequest(settings, fwmark));
    if (!reply)
        return Failed(QStringLiteral("the WireGuard device did not answer"));
    if (!reply->contains("errno=0\n"))
        return Failed(QStringLiteral("the WireGuard device refused its settings (%1)")
                          .arg(QString::fromLatin1(reply->trimmed().left(40))));
    return {};
}

std::optional<UapiStatistics> UapiClient::statistics() const
{
    const auto reply = exchange("get=1\n\n");
    return reply ? parseStatistics(*reply) : std::nullopt;
}

std::optional<QByteArray> UapiClient::exchange(const QByteArray &request) const
{
    Socket socket;
    if (socket.fd() < 0 || !connectTo(socket.fd(), socketPath(m_interfaceName)))
        return std::nullopt;
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t written =
            ::send(socket.fd(), request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (written <= 0)
            return std::nullopt;
        sent += written;
    }
    QByteArray reply;
    char buffer[4096];
    while (!reply.endsWith("\n\n") && reply.size() < maximumReply) {
        const ssize_t received = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (received <= 0)
            return std::nullopt;
        reply.append(buffer, received);
    }
    return reply;
}
