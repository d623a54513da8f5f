#include "resolvedlink.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QtEndian>

#include <sys/socket.h>

namespace {

constexpr int callLimitMs = 5000;

const QString service = QStringLiteral("org.freedesktop.resolve1");

struct LinkServer
{
    int family = AF_INET;
    QByteArray address;
};

struct RoutingDomain
{
    QString name;
    bool routingOnly = true;
};

QDBusArgument &operator<<(QDBusArgument &argument, const LinkServer &server)
{
    argument.beginStructure();
    argument << server.family << server.address;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, LinkServer &server)
{
    argument.beginStructure();
    argument >> server.family >> server.address;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const RoutingDomain &domain)
{
    argument.beginStructure();
    argument << domain.name << domain.routingOnly;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, RoutingDomain &domain)
{
    argument.beginStructure();
    argument >> domain.name >> domain.routingOnly;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(LinkServer)
Q_DECLARE_METATYPE(RoutingDomain)

namespace {

Result<> call(const char *method, const QVariantList &arguments)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return Failed(QStringLiteral("the system bus is not available"));
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/resolve1"),
                                       QStringLiteral("org.freedesktop.resolve1.Manager"), QString::fromLatin1(method));
    message.setArguments(arguments);
    const QDBusMessage reply = bus.call(message, QDBus::Block, callLimitMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return Failed(
            QStringLiteral("resolved refused %1: %2").arg(QString::fromLatin1(method), reply.errorMessage().left(300)));
    return {};
}

} // namespace

namespace ResolvedLink {

bool isRunning()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(service);
}

bool servesResolverFile(const QString &path)
{
    if (QFileInfo(path).symLinkTarget().startsWith(QLatin1String("/run/systemd/resolve/")))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words.at(0) == "nameserver" && words.at(1).startsWith("127.0.0.53"))
            return true;
    }
    return false;
}

Result<> configure(int interfaceIndex, const QStringList &servers)
{
    qDBusRegisterMetaType<LinkServer>();
    qDBusRegisterMetaType<QList<LinkServer>>();
    qDBusRegisterMetaType<RoutingDomain>();
    qDBusRegisterMetaType<QList<RoutingDomain>>();
    QList<LinkServer> linkServers;
    for (const QString &server : servers) {
        const QHostAddress address(server);
        if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            linkServers.append({AF_INET6, QByteArray(reinterpret_cast<const char *>(bytes.c), 16)});
        } else {
            const quint32 value = qToBigEndian(address.toIPv4Address());
            linkServers.append({AF_INET, QByteArray(reinterpret_cast<const char *>(&value), 4)});
        }
    }
    const QList<RoutingDomain> everything{{QStringLiteral("."), true}};
    if (Result<> done = call("SetLinkDNS", {interfaceIndex, QVariant::fromValue(linkServers)}); !done)
        return done;
    if (Result<> done = call("SetLinkDomains", {interfaceIndex, QVariant::fromValue(everything)}); !done)
        return done;
    return call("SetLinkDefaultRoute", {interfaceIndex, true});
}

Result<> revert(int interfaceIndex)
{
    return call("RevertLink", {interfaceIndex});
}

} // namespace ResolvedLink
