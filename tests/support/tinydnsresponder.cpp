#include "tinydnsresponder.h"

#include "namespacelab.h"

#include <QHostAddress>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <memory>

namespace {

constexpr int headerSize = 12;
constexpr quint16 typeA = 1;
constexpr quint16 classIn = 1;

} // namespace

TinyDnsResponder::TinyDnsResponder(QHash<QString, QString> names)
    : m_names(std::move(names))
{}

TinyDnsResponder::~TinyDnsResponder()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool TinyDnsResponder::start(const QString &ns, const QString &address, quint16 port)
{
    auto promise = std::make_shared<std::promise<int>>();
    auto ready = promise->get_future();
    m_thread = std::thread([this, ns, address, port, promise] {
        std::promise<int> &bound = *promise;
        if (!ns.isEmpty() && !NamespaceLab::enter(ns)) {
            bound.set_value(-1);
            return;
        }
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        local.sin_addr.s_addr = htonl(QHostAddress(address).toIPv4Address());
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
            if (fd >= 0)
                ::close(fd);
            bound.set_value(-1);
            return;
        }
        bound.set_value(fd);
        serve(fd);
        ::close(fd);
    });
    return ready.get() >= 0;
}

void TinyDnsResponder::serve(int socket)
{
    while (!m_stopping) {
        pollfd waiting{socket, POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0)
            continue;
        char buffer[512];
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        const ssize_t length =
            ::recvfrom(socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&peer), &peerLength);
        if (length <= 0)
            continue;
        const QByteArray reply = answer(QByteArray(buffer, int(length)), m_names);
        if (!reply.isEmpty()
            && ::sendto(socket, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr *>(&peer),
                        peerLength)
                > 0)
            ++m_answered;
    }
}

QByteArray TinyDnsResponder::query(const QString &name, quint16 id)
{
    QByteArray packet(headerSize, '\0');
    qToBigEndian<quint16>(id, packet.data());
    packet[2] = 0x01; // recursion desired
    qToBigEndian<quint16>(1, packet.data() + 4);
    for (const QString &label : name.split(QLatin1Char('.'), Qt::SkipEmptyParts))
        packet += char(label.size()) + label.toLatin1();
    packet += '\0';
    char tail[4];
    qToBigEndian<quint16>(typeA, tail);
    qToBigEndian<quint16>(classIn, tail + 2);
    return packet + QByteArray(tail, 4);
}

QByteArray TinyDnsResponder::answer(const QByteArray &query, const QHash<QString, QString> &names)
{
    if (query.size() < headerSize + 5 || (query.at(2) & 0x80))
        return {};
    QStringList labels;
    qsizetype at = headerSize;
    while (at < query.size() && query.at(at) != 0) {
        const int length = quint8(query.at(at));
        if (length > 63 || at + 1 + length >= query.size())
            return {};
        labels.append(QString::fromLatin1(query.mid(at + 1, length)).toLower());
        at += 1 + length;
    }
    const qsizetype questionEnd = at + 5;
    if (questionEnd > query.size())
        return {};
    const quint16 type = qFromBigEndian<quint16>(query.constData() + at + 1);
    const QString address = names.value(labels.join(QLatin1Char('.')));

    QByteArray reply = query.left(questionEnd);
    reply[2] = char(0x81);                            // a response, recursion desired
    reply[3] = char(address.isEmpty() ? 0x83 : 0x80); // recursion available; NXDOMAIN when unknown
    qToBigEndian<quint16>(1, reply.data() + 4);
    qToBigEndian<quint16>(0, reply.data() + 8);
    qToBigEndian<quint16>(0, reply.data() + 10);
    if (address.isEmpty() || type != typeA) {
        qToBigEndian<quint16>(0, reply.data() + 6);
        if (!address.isEmpty())
            reply[3] = char(0x80); // the name is there, without this type
        return reply;
    }
    qToBigEndian<quint16>(1, reply.data() + 6);
    char record[16];
    qToBigEndian<quint16>(0xc000 | headerSize, record); // the name of the question
    qToBigEndian<quint16>(typeA, record + 2);
    qToBigEndian<quint16>(classIn, record + 4);
    qToBigEndian<quint32>(60, record + 6);
    qToBigEndian<quint16>(4, record + 10);
    qToBigEndian<quint32>(QHostAddress(address).toIPv4Address(), record + 12);
    return reply + QByteArray(record, 16);
}
