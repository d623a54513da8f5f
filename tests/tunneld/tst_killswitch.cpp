// No leaks: the tunnel's DNS answers every lookup while connected and the
// resolver file comes back byte for byte; with the kill switch nothing but
// the tunnel leaves the client namespace, not even while the peer is dead;
// a service killed hard leaves the tunnel and its whole table, which the
// next start takes over. As root, in namespaces of the test's own; the resolver
// file is one in a temporary folder, never the machine's.

#include "killswitch.h"
#include "namespacelab.h"
#include "requestlines.h"
#include "resolvedlink.h"
#include "resolverfile.h"
#include "servicerun.h"
#include "tinydnsresponder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <net/if.h>

#include <memory>

using namespace RequestLines;

namespace {

const QString secretName = QStringLiteral("vault.corvane-test");
const QString secretAddress = QStringLiteral("10.66.0.77");
const QByteArray originalResolver(
    "# the machine's own resolver\nnameserver 198.18.0.1\noptions timeout:1 attempts:1\n");

// Sends one datagram, or one TCP SYN, from this thread's namespace (from
// sourcePort when given, to scope: an interface index, for a link's
// multicast); the errno of a send the firewall refused (EPERM), 0 when it
// went out.
int sendProbe(int family, int type, const QString &address, quint16 port, const QByteArray &payload,
              quint16 sourcePort = 0, unsigned scope = 0)
{
    const int fd = ::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return errno;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (sourcePort != 0) {
        sockaddr_storage source{};
        source.ss_family = sa_family_t(family);
        // The port sits at the same place in both families' addresses.
        reinterpret_cast<sockaddr_in *>(&source)->sin_port = htons(sourcePort);
        const socklen_t sourceLength = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&source), sourceLength) != 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
    }
    sockaddr_storage target{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&target);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        ::inet_pton(AF_INET, address.toLatin1().constData(), &v4->sin_addr);
        length = sizeof *v4;
    } else {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&target);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        ::inet_pton(AF_INET6, address.toLatin1().constData(), &v6->sin6_addr);
        v6->sin6_scope_id = scope;
        length = sizeof *v6;
    }
    int result = 0;
    if (type == SOCK_DGRAM) {
        if (::sendto(fd, payload.constData(), size_t(payload.size()), 0, reinterpret_cast<sockaddr *>(&target), length)
            < 0)
            result = errno;
    } else if (::connect(fd, reinterpret_cast<sockaddr *>(&target), length) != 0 && errno != EINPROGRESS) {
        result = errno;
    }
    ::close(fd);
    return result;
}

} // namespace

class TestKillSwitch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolverFileComesBack_data();
    void resolverFileComesBack();
    void killSwitchTouchesOnlyItsTable();
    void resolvedOnlyWhenTheResolverFileLeadsThere();

    void initTestCase();
    void dnsGoesThroughTheTunnel();
    void nothingLeaksWhileThePeerIsDead();
    void dhcpGoesOnlyWhereDhcpGoes();
    void hardKillOfTheServiceLeaksNothing();
    void blockOutlivesItsClient();
    void deadDeviceIsReported_data();
    void deadDeviceIsReported();
    void replacingKeepsTheBlock_data();
    void replacingKeepsTheBlock();
    void heldBlockGoesWithoutAStart();
    void cleanupTestCase();

private:
    bool labReady();
    QJsonObject start(QLocalSocket &socket, const QString &tunnel, bool killSwitch, bool withDns);
    // The probes of every kind, each sent from the client namespace; the
    // errors of those the firewall refused at once.
    QStringList sendProbesFromClient() const;
    // The kill switch's table of an interface (by default the first slot's).
    QByteArray killSwitchTable(const QString &interfaceName = {}) const;
    // The pid of the wireguard-go of an interface; 0 when none runs.
    static qint64 wireGuardOf(const QString &interfaceName);
    // The next line the service sent on this connection.

    std::unique_ptr<NamespaceLab> m_lab;
    std::unique_ptr<ServiceRun> m_service;
    std::unique_ptr<TinyDnsResponder> m_dns;
    QString m_resolver;
    QString m_clientPrivateKey;
    QString m_clientPublicKey;
    QByteArray m_pristine;
};

void TestKillSwitch::resolverFileComesBack_data()
{
    QTest::addColumn<QString>("shape");
    QTest::newRow("a file") << QStringLiteral("file");
    QTest::newRow("a symbolic link") << QStringLiteral("link");
    QTest::newRow("nothing") << QStringLiteral("absent");
}

void TestKillSwitch::resolverFileComesBack()
{
    QFETCH(QString, shape);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("resolv.conf"));
    const QString target = dir.filePath(QStringLiteral("stub-resolv.conf"));
    QVERIFY(ServiceRun::writeFile(target, originalResolver));
    if (shape == QLatin1String("file")) {
        QVERIFY(ServiceRun::writeFile(path, originalResolver));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    } else if (shape == QLatin1String("link")) {
        QVERIFY(QFile::link(QStringLiteral("stub-resolv.conf"), path));
    }
    const QFileInfo before(path);

    const auto saved = ResolverFile::save(path);
    QVERIFY2(saved, qPrintable(saved.error()));
    QCOMPARE(ResolverFile::write(path, ResolverFile::contents({QStringLiteral("10.66.0.1"), QStringLiteral("fd66::1")}))
                 .error(),
             QString());
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(ServiceRun::readFile(path).contains("nameserver 10.66.0.1\nnameserver fd66::1\n"));
    QCOMPARE(ServiceRun::readFile(target), originalResolver); // a link's target is never written

    QCOMPARE(ResolverFile::restore(*saved).error(), QString());
    const QFileInfo after(path);
    QCOMPARE(after.exists() || after.isSymLink(), before.exists() || before.isSymLink());
    QCOMPARE(after.isSymLink(), before.isSymLink());
    if (shape == QLatin1String("link"))
        QCOMPARE(after.symLinkTarget(), before.symLinkTarget());
    if (shape == QLatin1String("file")) {
        QCOMPARE(ServiceRun::readFile(path), originalResolver);
        QCOMPARE(after.permissions(), before.permissions());
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files | QDir::System).size(),
             shape == QLatin1String("absent") ? 1 : 2);
}

void TestKillSwitch::killSwitchTouchesOnlyItsTable()
{
    KillSwitch rules;
    rules.table = KillSwitch::tableFor(QStringLiteral("corvane0"));
    rules.tunnelInterface = QStringLiteral("corvane0");
    rules.endpointHost = QStringLiteral("198.18.0.1");
    rules.endpointPort = 51820;
    rules.mark = 51820;
    for (const QJsonValue &command : rules.commands()) {
        const QJsonObject object = command.toObject().begin()->toObject().begin()->toObject();
        QCOMPARE(object.value(QLatin1String("family")).toString(), QStringLiteral("inet"));
        const QString table = object.contains(QLatin1String("table")) ? object.value(QLatin1String("table")).toString()
                                                                      : object.value(QLatin1String("name")).toString();
        QCOMPARE(table, QStringLiteral("corvane0-killswitch"));
    }
}

void TestKillSwitch::resolvedOnlyWhenTheResolverFileLeadsThere()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("resolv.conf"));
    QVERIFY(ServiceRun::writeFile(
        path, "# systemd-resolved's local listener\nnameserver 127.0.0.53\noptions edns0 trust-ad\n"));
    QVERIFY(ResolvedLink::servesResolverFile(path));
    QVERIFY(ServiceRun::writeFile(path, originalResolver));
    QVERIFY(!ResolvedLink::servesResolverFile(path));
    QVERIFY(!ResolvedLink::servesResolverFile(dir.filePath(QStringLiteral("absent"))));
}

void TestKillSwitch::initTestCase()
{
    if (!NamespaceLab::skipReason().isEmpty())
        return;
    m_lab = std::make_unique<NamespaceLab>();
    QVERIFY(m_lab->setUp());
    std::tie(m_clientPrivateKey, m_clientPublicKey) = admitClient(*m_lab);
    QVERIFY(!m_clientPublicKey.isEmpty());
    // The tunnel's DNS server lives at the server's tunnel address only.
    m_dns = std::make_unique<TinyDnsResponder>(QHash<QString, QString>{{secretName, secretAddress}});
    QVERIFY(m_dns->start(m_lab->serverNamespace(), NamespaceLab::serverTunnelAddress));

    m_resolver = m_lab->tempPath(QStringLiteral("resolv.conf"));
    QVERIFY(ServiceRun::writeFile(m_resolver, originalResolver));
    QVERIFY(m_lab->countArrivals());

    m_service = std::make_unique<ServiceRun>(m_lab->clientNamespace(), m_lab->tempPath(QStringLiteral("tunneld.sock")),
                                             m_lab->tempPath(QStringLiteral("state")), m_lab->interfacePrefix());
    m_service->setExtraArguments(
        {QStringLiteral("--dns"), QStringLiteral("file"), QStringLiteral("--resolver-file"), m_resolver});
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    m_pristine = m_lab->clientSnapshot();
}

bool TestKillSwitch::labReady()
{
    return NamespaceLab::canRun() && m_lab && m_service;
}

QJsonObject TestKillSwitch::start(QLocalSocket &socket, const QString &tunnel, bool killSwitch, bool withDns)
{
    QJsonObject settings = configuration(m_clientPrivateKey, m_lab->serverPublicKey(), m_lab->serverEndpoint());
    if (withDns)
        settings.insert(QStringLiteral("wgDns"), NamespaceLab::serverTunnelAddress);
    QJsonObject request = startRequest(tunnel, settings);
    request.insert(QStringLiteral("killSwitch"), killSwitch);
    return ServiceRun::request(socket, request).value_or(QJsonObject());
}

QStringList TestKillSwitch::sendProbesFromClient() const
{
    QStringList refused;
    const auto probe = [&](const char *what, int family, int type, const QString &address, quint16 port,
                           const QByteArray &payload) {
        if (const int error = sendProbe(family, type, address, port, payload); error != 0)
            refused.append(QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(error))));
    };
    NamespaceLab::inNamespace(m_lab->clientNamespace(), [&] {
        probe("udp", AF_INET, SOCK_DGRAM, NamespaceLab::serverVethAddress, 9999, "probe");
        probe("dns", AF_INET, SOCK_DGRAM, NamespaceLab::serverVethAddress, 53, TinyDnsResponder::query(secretName, 7));
        probe("tcp", AF_INET, SOCK_STREAM, NamespaceLab::serverVethAddress, 9998, {});
        probe("udp6", AF_INET6, SOCK_DGRAM, NamespaceLab::serverVethAddress6, 9999, "probe");
        probe("dns6", AF_INET6, SOCK_DGRAM, NamespaceLab::serverVethAddress6, 53,
              TinyDnsResponder::query(secretName, 8));
        probe("tcp6", AF_INET6, SOCK_STREAM, NamespaceLab::serverVethAddress6, 9998, {});
    });
    return refused;
}

QByteArray TestKillSwitch::killSwitchTable(const QString &interfaceName) const
{
    QByteArray output;
    const QString name = interfaceName.isEmpty() ? m_lab->interfacePrefix() + QLatin1Char('0') : interfaceName;
    NamespaceLab::run(m_lab->clientNamespace(),
                      {QStringLiteral("nft"), QStringLiteral("-j"), QStringLiteral("list"), QStringLiteral("table"),
                       QStringLiteral("inet"), KillSwitch::tableFor(name)},
                      &output);
    return output;
}

qint64 TestKillSwitch::wireGuardOf(const QString &interfaceName)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const qint64 pid = entry.toLongLong();
        if (pid <= 0)
            continue;
        const QList<QByteArray> command = ServiceRun::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        if (command.value(0).endsWith("wireguard-go") && command.contains(interfaceName.toLatin1()))
            return pid;
    }
    return 0;
}

void TestKillSwitch::dnsGoesThroughTheTunnel()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    // The machine's resolver does not know the name.
    QVERIFY(m_lab->lookUpFromClient(secretName, m_resolver).isEmpty());

    auto socket = m_service->connect();
    QVERIFY(socket);
    const QJsonObject started = start(*socket, QStringLiteral("dns"), false, true);
    QVERIFY2(started.value(QLatin1String("ok")).toBool(), qPrintable(m_service->log()));
    QCOMPARE(started.value(QLatin1String("killSwitch")).toBool(), false);
    QVERIFY(ServiceRun::readFile(m_resolver).contains("nameserver 10.66.0.1\n"));
    QVERIFY(!ServiceRun::readFile(m_resolver).contains("198.18.0.1"));

    const QByteArray answer = m_lab->lookUpFromClient(secretName, m_resolver);
    QVERIFY2(answer.startsWith(secretAddress.toLatin1() + ' '), answer.constData());
    QVERIFY(m_dns->answered() > 0);

    const auto stopped = ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("dns")));
    QVERIFY(stopped && stopped->value(QLatin1String("ok")).toBool());
    QCOMPARE(ServiceRun::readFile(m_resolver), originalResolver);
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestKillSwitch::nothingLeaksWhileThePeerIsDead()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    // The probes themselves reach the server when nothing blocks them.
    const qint64 before = m_lab->arrivals();
    QVERIFY(before >= 0);
    QCOMPARE(sendProbesFromClient(), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(m_lab->arrivals() >= before + 6, 10000);

    auto socket = m_service->connect();
    QVERIFY(socket);
    const QJsonObject started = start(*socket, QStringLiteral("guarded"), true, true);
    QVERIFY2(started.value(QLatin1String("ok")).toBool(), qPrintable(m_service->log()));
    QCOMPARE(started.value(QLatin1String("killSwitch")).toBool(), true);
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress6));
    QVERIFY(m_lab->lookUpFromClient(secretName, m_resolver).startsWith(secretAddress.toLatin1()));

    // The peer dies: the tunnel carries nothing, and nothing goes around it.
    QVERIFY(m_lab->setServerPeerUp(false));
    const qint64 blocked = m_lab->arrivals();
    // Datagrams are refused at once; a SYN is dropped as quietly.
    QVERIFY(sendProbesFromClient().size() >= 4);
    QVERIFY(!m_lab->pingFromClient(NamespaceLab::serverVethAddress, 1));
    QVERIFY(!m_lab->pingFromClient(NamespaceLab::serverVethAddress6, 1));
    QVERIFY(!m_lab->pingFromClient(NamespaceLab::serverTunnelAddress, 1));
    QVERIFY(m_lab->lookUpFromClient(secretName, m_resolver).isEmpty());
    QCOMPARE(m_lab->arrivals(), blocked);
    QVERIFY(!killSwitchTable().isEmpty());

    // The peer comes back: the same tunnel works again, still guarded.
    QVERIFY(m_lab->setServerPeerUp(true));
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress, 10));
    QVERIFY(sendProbesFromClient().size() >= 4);
    QCOMPARE(m_lab->arrivals(), blocked);

    // Disconnecting takes the table away: traffic flows again.
    const auto stopped = ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("guarded")));
    QVERIFY(stopped && stopped->value(QLatin1String("ok")).toBool());
    QVERIFY(killSwitchTable().isEmpty());
    QCOMPARE(sendProbesFromClient(), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(m_lab->arrivals() >= blocked + 6, 10000);
    QCOMPARE(ServiceRun::readFile(m_resolver), originalResolver);
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestKillSwitch::dhcpGoesOnlyWhereDhcpGoes()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    auto socket = m_service->connect();
    QVERIFY(socket);
    const QJsonObject started = start(*socket, QStringLiteral("dhcp"), true, false);
    QVERIFY2(started.value(QLatin1String("ok")).toBool(), qPrintable(m_service->log()));

    struct Probe
    {
        const char *name;
        int family;
        const QString address;
        quint16 sourcePort;
        quint16 port;
        bool goesOut;
    };
    const QList<Probe> probes{
        {"DHCP broadcast", AF_INET, QStringLiteral("255.255.255.255"), 68, 67, true},
        // Unicast outside the tunnel (the main table's own route wins).
        {"DHCP to a host that never answered DHCP", AF_INET, NamespaceLab::serverVethAddress, 68, 67, false},
        {"DHCPv6 to the servers' group", AF_INET6, QStringLiteral("ff02::1:2"), 546, 547, true},
        {"DHCPv6 to a global address", AF_INET6, NamespaceLab::serverVethAddress6, 546, 547, false},
    };
    const auto sendAll = [&](const QList<Probe> &list) {
        QStringList wrong;
        NamespaceLab::inNamespace(m_lab->clientNamespace(), [&] {
            unsigned link = 0;
            if (struct if_nameindex *names = ::if_nameindex()) {
                for (struct if_nameindex *each = names; each->if_index != 0; ++each) {
                    if (qstrncmp(each->if_name, "cva", 3) == 0)
                        link = each->if_index;
                }
                ::if_freenameindex(names);
            }
            for (const Probe &probe : list) {
                const int error =
                    sendProbe(probe.family, SOCK_DGRAM, probe.address, probe.port, "dhcp", probe.sourcePort, link);
                if ((error == 0) != probe.goesOut)
                    wrong.append(QStringLiteral("%1: %2").arg(QLatin1String(probe.name),
                                                              error ? QString::fromLocal8Bit(strerror(error))
                                                                    : QStringLiteral("went out")));
            }
        });
        return wrong.join(QLatin1String("; "));
    };
    QVERIFY2(sendAll(probes).isEmpty(), qPrintable(sendAll(probes)));

    // Once the link's server has answered, its lease is renewed by unicast.
    NamespaceLab::inNamespace(m_lab->serverNamespace(), [&] {
        QCOMPARE(sendProbe(AF_INET, SOCK_DGRAM, NamespaceLab::clientVethAddress, 68, "offer", 67), 0);
    });
    QTRY_COMPARE_WITH_TIMEOUT(
        sendAll({{"DHCP renewal to the server that answered", AF_INET, NamespaceLab::serverVethAddress, 68, 67, true}}),
        QString(), 5000);
    QCOMPARE(sendAll({{"other UDP to that server", AF_INET, NamespaceLab::serverVethAddress, 68, 9999, false}}),
             QString());

    const auto stopped = ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("dhcp")));
    QVERIFY(stopped && stopped->value(QLatin1String("ok")).toBool());
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestKillSwitch::hardKillOfTheServiceLeaksNothing()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    auto socket = m_service->connect();
    QVERIFY(socket);
    QVERIFY(start(*socket, QStringLiteral("crash"), true, true).value(QLatin1String("ok")).toBool());

    const qint64 before = m_lab->arrivals();
    m_lab->probeWhile([&] {
        m_service->killHard();
        socket.reset();
        // The table is there whole: every rule of the kill switch, one transaction.
        const QByteArray table = killSwitchTable();
        KillSwitch expected;
        expected.tunnelHasIpv6 = true;
        const qsizetype tablesSetsAndChains = 7;
        QCOMPARE(table.count("\"rule\""), expected.commands().size() - tablesSetsAndChains);
        QVERIFY(ServiceRun::readFile(m_resolver).contains("nameserver 10.66.0.1\n"));
        // The tunnel works on while the service is away, and after it is back.
        QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));
        QVERIFY2(m_service->start(), qPrintable(m_service->log()));
        QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));
    });
    QCOMPARE(m_lab->arrivals(), before);
    QVERIFY(m_service->log().contains(QLatin1String("took over tunnel crash")));

    socket = m_service->connect();
    QVERIFY(socket);
    QVERIFY(ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("crash")))
                ->value(QLatin1String("ok"))
                .toBool());
    QVERIFY(killSwitchTable().isEmpty());
    QCOMPARE(ServiceRun::readFile(m_resolver), originalResolver);
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
    QCOMPARE(sendProbesFromClient(), QStringList());
}

void TestKillSwitch::blockOutlivesItsClient()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    auto client = m_service->connect();
    QVERIFY(client);
    QVERIFY(start(*client, QStringLiteral("left"), true, true).value(QLatin1String("ok")).toBool());
    const qint64 before = m_lab->arrivals();
    const int rounds = m_lab->probeWhile([&] {
        // The client is gone (as a crashed app): the tunnel and its block stay.
        client.reset();
        QTRY_VERIFY_WITH_TIMEOUT(
            m_service->log().contains(QLatin1String("tunnel left went away; the tunnel keeps running")), 10000);
        QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));
    });
    QVERIFY(rounds > 10);
    QCOMPARE(m_lab->arrivals(), before);
    QVERIFY(m_lab->lookUpFromClient(secretName, m_resolver).startsWith(secretAddress.toLatin1()));

    auto socket = m_service->connect();
    QVERIFY(socket);
    QVERIFY(ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("left")))
                ->value(QLatin1String("ok"))
                .toBool());
    QCOMPARE(ServiceRun::readFile(m_resolver), originalResolver);
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestKillSwitch::deadDeviceIsReported_data()
{
    QTest::addColumn<bool>("killSwitch");
    QTest::newRow("kill switch: the block stays") << true;
    QTest::newRow("no kill switch: everything goes") << false;
}

void TestKillSwitch::deadDeviceIsReported()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    QFETCH(bool, killSwitch);
    auto socket = m_service->connect();
    QVERIFY(socket);
    const QJsonObject started = start(*socket, QStringLiteral("fragile"), killSwitch, true);
    QVERIFY2(started.value(QLatin1String("ok")).toBool(), qPrintable(m_service->log()));
    const QString interfaceName = started.value(QLatin1String("interface")).toString();
    const qint64 device = wireGuardOf(interfaceName);
    QVERIFY(device > 0);

    const qint64 before = m_lab->arrivals();
    std::optional<QJsonObject> event;
    m_lab->probeWhile([&] {
        ::kill(pid_t(device), SIGKILL);
        event = ServiceRun::nextEvent(*socket, QStringLiteral("dropped"), 10000);
    });
    QVERIFY(event);
    QCOMPARE(*event,
             (QJsonObject{{QStringLiteral("event"), QStringLiteral("dropped")},
                          {QStringLiteral("tunnel"), QStringLiteral("fragile")}}));
    if (!killSwitch) {
        QTRY_VERIFY_WITH_TIMEOUT(m_lab->changesSince(m_pristine).isEmpty(), 10000);
        QCOMPARE(ServiceRun::readFile(m_resolver), originalResolver);
        return;
    }
    QCOMPARE(m_lab->arrivals(), before);
    QVERIFY(!killSwitchTable(interfaceName).isEmpty());
    const auto listed = ServiceRun::request(*socket, QJsonObject{{QStringLiteral("method"), QStringLiteral("list")}});
    QVERIFY(listed);
    QCOMPARE(listed->value(QLatin1String("tunnels")).toArray().at(0).toObject().value(QLatin1String("up")),
             QJsonValue(false));

    // The user disconnects: the block goes with the rest.
    QVERIFY(ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("fragile")))
                ->value(QLatin1String("ok"))
                .toBool());
    QCOMPARE(ServiceRun::readFile(m_resolver), originalResolver);
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
    QVERIFY(killSwitchTable(interfaceName).isEmpty());
}

void TestKillSwitch::replacingKeepsTheBlock_data()
{
    QTest::addColumn<bool>("stopFirst");
    QTest::newRow("a start replaces the tunnel") << false;
    QTest::newRow("a stop holds the block for the start") << true;
}

void TestKillSwitch::replacingKeepsTheBlock()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    QFETCH(bool, stopFirst);
    auto socket = m_service->connect();
    QVERIFY(socket);
    const QJsonObject first = start(*socket, QStringLiteral("first"), true, true);
    QVERIFY(first.value(QLatin1String("ok")).toBool());
    const qint64 before = m_lab->arrivals();
    QJsonObject second;
    // A server switch or a reconnect.
    m_lab->probeWhile([&] {
        if (stopFirst) {
            QJsonObject stop = tunnelRequest("stop", QStringLiteral("first"));
            stop.insert(QStringLiteral("holdKillSwitchMs"), 5000);
            QVERIFY(ServiceRun::request(*socket, stop)->value(QLatin1String("ok")).toBool());
            QVERIFY(!killSwitchTable(first.value(QLatin1String("interface")).toString()).isEmpty());
            // Not the user's DNS any more, and nothing goes around the tunnel.
            QCOMPARE(ServiceRun::readFile(m_resolver), originalResolver);
            QVERIFY(m_lab->lookUpFromClient(secretName, m_resolver).isEmpty());
        }
        second = start(*socket, QStringLiteral("second"), true, true);
    });
    QVERIFY2(second.value(QLatin1String("ok")).toBool(), qPrintable(m_service->log()));
    QCOMPARE(m_lab->arrivals(), before);
    QVERIFY(killSwitchTable(first.value(QLatin1String("interface")).toString()).isEmpty());
    QVERIFY(!killSwitchTable(second.value(QLatin1String("interface")).toString()).isEmpty());
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress, 10));
    QVERIFY(m_lab->lookUpFromClient(secretName, m_resolver).startsWith(secretAddress.toLatin1()));

    QVERIFY(ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("first")))
                ->value(QLatin1String("ok"))
                .toBool());
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));
    QVERIFY(ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("second")))
                ->value(QLatin1String("ok"))
                .toBool());
    QCOMPARE(ServiceRun::readFile(m_resolver), originalResolver);
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestKillSwitch::heldBlockGoesWithoutAStart()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    auto socket = m_service->connect();
    QVERIFY(socket);
    const QJsonObject started = start(*socket, QStringLiteral("held"), true, true);
    QVERIFY(started.value(QLatin1String("ok")).toBool());
    QJsonObject stop = tunnelRequest("stop", QStringLiteral("held"));
    stop.insert(QStringLiteral("holdKillSwitchMs"), 300);
    QVERIFY(ServiceRun::request(*socket, stop)->value(QLatin1String("ok")).toBool());
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
    QVERIFY(sendProbesFromClient().size() >= 4);
    QTRY_VERIFY_WITH_TIMEOUT(killSwitchTable(started.value(QLatin1String("interface")).toString()).isEmpty(), 5000);
    QCOMPARE(sendProbesFromClient(), QStringList());
}

void TestKillSwitch::cleanupTestCase()
{
    m_service.reset();
    m_dns.reset();
    m_lab.reset();
}

QTEST_GUILESS_MAIN(TestKillSwitch)
#include "tst_killswitch.moc"
