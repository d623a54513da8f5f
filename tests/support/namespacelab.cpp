/*
 * Builds a small real network for tunnel tests: a client and a server namespace joined by a veth
 * pair, with wireguard-go as the server's end of the tunnel. Most work goes through run(), which
 * calls tools such as ip, wg and nft, while enter() moves the calling thread itself. canRun()
 * comes first, then setUp(), then allowClient() for the client's key; probes, counters and
 * snapshots rely on what setUp() made. m_created tells tearDown() whether there is anything to
 * take away.
 */
#include "namespacelab.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sched.h>
#include <sys/mount.h>
#include <csignal>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int commandLimitMs = 30000;

// Keeps names apart between test processes running at once. The remainder has at most six digits
// because Linux limits interface names to 15 characters: process 1234567 gives "234567" and the
// server interface "cvs234567", 9 characters long.
QString tag()
{
    return QString::number(QCoreApplication::applicationPid() % 1000000);
}

} // namespace

QString NamespaceLab::skipReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root (network namespaces and a TUN device)");
    if (!QFile::exists(QStringLiteral("/dev/net/tun")))
        return QStringLiteral("no /dev/net/tun");
    for (const char *tool : {"ip", "wg", "wireguard-go", "ping"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
    }
    return {};
}

NamespaceLab::NamespaceLab()
    : m_client(QStringLiteral("cvlab-c") + tag())
    , m_server(QStringLiteral("cvlab-s") + tag())
    , m_serverInterface(QStringLiteral("cvs") + tag())
{}

NamespaceLab::~NamespaceLab()
{
    tearDown();
}

// The closing "n" ends the number: without it, the prefix for tag 12 would also match interfaces
// of tag 123, and tearDown() removes sockets by this prefix.
QString NamespaceLab::interfacePrefix() const
{
    return QStringLiteral("cvt") + tag() + QLatin1Char('n');
}

// Runs one command to its end, inside ns or, if ns is empty, where the caller is; command needs at
// least the program name. True only for a normal exit with code 0. A timeout leaves output
// untouched, but a command that ends with an error code still fills it.
bool NamespaceLab::run(const QString &ns, const QStringList &command, QByteArray *output, const QByteArray &input)
{
    QProcess process;
    QStringList arguments = command;
    QString program = arguments.takeFirst();
    if (!ns.isEmpty()) {
        arguments = QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns, program} + arguments;
        program = QStringLiteral("ip");
    }
    process.start(program, arguments);
    process.write(input);
    // Signals the end of input; wg pubkey and nft read up to it and would otherwise wait for more.
    process.closeWriteChannel();
    if (!process.waitForFinished(commandLimitMs)) {
        process.kill();
        process.waitForFinished();
        qWarning().noquote() << "[Lab] timed out:" << command.join(QLatin1Char(' '));
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << "[Lab] failed:" << command.join(QLatin1Char(' ')) << "-"
                             << process.readAllStandardError().trimmed();
        return false;
    }
    return true;
}

std::pair<QString, QString> NamespaceLab::generateKeys()
{
    QByteArray privateKey;
    QByteArray publicKey;
    run({}, {QStringLiteral("wg"), QStringLiteral("genkey")}, &privateKey);
    run({}, {QStringLiteral("wg"), QStringLiteral("pubkey")}, &publicKey, privateKey);
    return {QString::fromLatin1(privateKey.trimmed()), QString::fromLatin1(publicKey.trimmed())};
}

bool NamespaceLab::setUp()
{
    if (!m_dir.isValid())
        return false;
    tearDown(); // a crashed earlier run with the same pid
    // Set before the first command, so that tearDown() also clears a setup that stopped halfway.
    m_created = true;
    const QString veth = QStringLiteral("cva") + tag();
    const QString peer = QStringLiteral("cvb") + tag();
    const auto [serverPrivate, serverPublic] = generateKeys();
    m_serverPublicKey = serverPublic;
    const QString keyFile = m_dir.filePath(QStringLiteral("server.key"));
    QFile key(keyFile);
    // Access is narrowed while the file is still empty, before the private key goes in.
    if (!key.open(QIODevice::WriteOnly) || !key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    key.write(serverPrivate.toLatin1());
    key.close();

    const QString ip = QStringLiteral("ip");
    // The order matters: the namespaces must exist before the veth pair that spans them, the
    // address mode must be set before the link comes up, and the default route needs its gateway
    // reachable over a link that is up.
    const QList<QStringList> steps{
        {ip, QStringLiteral("netns"), QStringLiteral("add"), m_client},
        {ip, QStringLiteral("netns"), QStringLiteral("add"), m_server},
        {ip, QStringLiteral("-n"), m_client, QStringLiteral("link"), QStringLiteral("add"), veth,
         QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), peer,
         QStringLiteral("netns"), m_server},
        {ip, QStringLiteral("-n"), m_client, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
         QStringLiteral("up")},
        {ip, QStringLiteral("-n"), m_server, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
         QStringLiteral("up")},
        {ip, QStringLiteral("-n"), m_client, QStringLiteral("address"), QStringLiteral("add"),
         clientVethAddress + QStringLiteral("/24"), QStringLiteral("dev"), veth},
        {ip, QStringLiteral("-n"), m_server, QStringLiteral("address"), QStringLiteral("add"),
         serverVethAddress + QStringLiteral("/24"), QStringLiteral("dev"), peer},
        // IPv6 on the veth too, outside the tunnel (no duplicate detection:
        // usable at once).
        {ip, QStringLiteral("-n"), m_client, QStringLiteral("address"), QStringLiteral("add"),
         clientVethAddress6 + QStringLiteral("/64"), QStringLiteral("dev"), veth, QStringLiteral("nodad")},
        {ip, QStringLiteral("-n"), m_server, QStringLiteral("address"), QStringLiteral("add"),
         serverVethAddress6 + QStringLiteral("/64"), QStringLiteral("dev"), peer, QStringLiteral("nodad")},
        // No link-local address on the veth: one that turns up late would
        // spoil a before/after comparison.
        {ip, QStringLiteral("-n"), m_client, QStringLiteral("link"), QStringLiteral("set"), veth,
         QStringLiteral("addrgenmode"), QStringLiteral("none")},
        {ip, QStringLiteral("-n"), m_client, QStringLiteral("link"), QStringLiteral("set"), veth, QStringLiteral("up")},
        {ip, QStringLiteral("-n"), m_server, QStringLiteral("link"), QStringLiteral("set"), peer, QStringLiteral("up")},
        // The client's own default route, which the tunnel must override.
        {ip, QStringLiteral("-n"), m_client, QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
         QStringLiteral("via"), serverVethAddress},
    };
    for (const QStringList &step : steps) {
        if (!run({}, step))
            return false;
    }
    // The server peer: wireguard-go puts itself in the background.
    if (!run(m_server, {QStringLiteral("wireguard-go"), m_serverInterface}))
        return false;
    // These run inside the server namespace, so ip needs no -n. The prefix lengths give the server
    // a route to the whole tunnel range, which its replies take.
    const QList<QStringList> serverSteps{
        {QStringLiteral("wg"), QStringLiteral("set"), m_serverInterface, QStringLiteral("private-key"), keyFile,
         QStringLiteral("listen-port"), QString::number(serverPort)},
        {ip, QStringLiteral("address"), QStringLiteral("add"), serverTunnelAddress + QStringLiteral("/16"),
         QStringLiteral("dev"), m_serverInterface},
        {ip, QStringLiteral("address"), QStringLiteral("add"), serverTunnelAddress6 + QStringLiteral("/64"),
         QStringLiteral("dev"), m_serverInterface},
        {ip, QStringLiteral("link"), QStringLiteral("set"), m_serverInterface, QStringLiteral("up")},
    };
    for (const QStringList &step : serverSteps) {
        if (!run(m_server, step))
            return false;
    }
    return true;
}

// Moves only the calling thread, and for good; threads and processes it starts afterwards begin in
// the client namespace. inNamespace() is the variant that returns.
bool NamespaceLab::enterClient()
{
    return enter(m_client);
}

bool NamespaceLab::enter(const QString &ns)
{
    const int fd = ::open(QStringLiteral("/var/run/netns/%1").arg(ns).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return entered;
}

// True when work ran and the thread is back home; if ns cannot be entered, work is not called.
// Sockets opened by work stay in ns even after the return.
bool NamespaceLab::inNamespace(const QString &ns, const std::function<void()> &work)
{
    // thread-self, not self: the latter shows the main thread's namespace, which can differ from
    // that of the calling thread.
    const int home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home < 0)
        return false;
    const bool entered = enter(ns);
    if (entered)
        work();
    const bool back = ::setns(home, CLONE_NEWNET) == 0;
    ::close(home);
    return entered && back;
}

// Counts, without blocking, what reaches the server from the client's veth addresses. The accept
// rules end the chain for WireGuard's own UDP port and for neighbour discovery, so they must stay
// above the counting rules. Packets out of the tunnel count only if they carry a veth source
// address.
bool NamespaceLab::countArrivals() const
{
    const QByteArray counting =
        QStringLiteral("table inet corvane-test-arrivals {\n"
                       "  counter outside {}\n"
                       "  chain input {\n"
                       "    type filter hook input priority 0; policy accept;\n"
                       "    udp dport %1 accept\n"
                       "    icmpv6 type { nd-neighbor-solicit, nd-neighbor-advert, nd-router-solicit } accept\n"
                       "    ip saddr %2 counter name outside\n"
                       "    ip6 saddr %3 counter name outside\n"
                       "  }\n"
                       "}\n")
            .arg(serverPort)
            .arg(clientVethAddress, clientVethAddress6)
            .toLatin1();
    return run(m_server, {QStringLiteral("nft"), QStringLiteral("-f"), QStringLiteral("-")}, nullptr, counting);
}

qint64 NamespaceLab::arrivals() const
{
    QByteArray output;
    run(m_server,
        {QStringLiteral("nft"), QStringLiteral("-j"), QStringLiteral("list"), QStringLiteral("counter"),
         QStringLiteral("inet"), QStringLiteral("corvane-test-arrivals"), QStringLiteral("outside")},
        &output);
    for (const QJsonValue &entry :
         QJsonDocument::fromJson(output).object().value(QLatin1String("nftables")).toArray()) {
        const QJsonObject counter = entry.toObject().value(QLatin1String("counter")).toObject();
        if (!counter.isEmpty())
            return counter.value(QLatin1String("packets")).toInteger();
    }
    // -1 sets a failed reading apart from 0, which means that no packet was counted.
    return -1;
}

// Sends probes from the client to the server's veth addresses for as long as work takes, so that a
// short gap during a change meets traffic too. work stays on the calling thread; the prober needs
// its own because a namespace is entered per thread. Each round makes 4 probes, UDP and TCP over
// IPv4 and IPv6, so a result of 250 stands for 1000 attempts. 0 means that nothing was probed, for
// instance because the namespace could not be entered.
int NamespaceLab::probeWhile(const std::function<void()> &work) const
{
    std::atomic<bool> done = false;
    std::atomic<int> rounds = 0;
    std::thread prober([&] {
        inNamespace(m_client, [&] {
            const auto probe = [](int family, int type, const QString &address) {
                // Non-blocking, so that a connect() without a reply cannot hold up the loop; a new
                // socket each time makes the kernel choose the route afresh.
                const int fd = ::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                sockaddr_storage target{};
                socklen_t length = 0;
                if (family == AF_INET) {
                    auto *v4 = reinterpret_cast<sockaddr_in *>(&target);
                    v4->sin_family = AF_INET;
                    v4->sin_port = htons(9999);
                    ::inet_pton(AF_INET, address.toLatin1().constData(), &v4->sin_addr);
                    length = sizeof *v4;
                } else {
                    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&target);
                    v6->sin6_family = AF_INET6;
                    v6->sin6_port = htons(9999);
                    ::inet_pton(AF_INET6, address.toLatin1().constData(), &v6->sin6_addr);
                    length = sizeof *v6;
                }
                if (type == SOCK_DGRAM)
                    ::sendto(fd, "probe", 5, 0, reinterpret_cast<sockaddr *>(&target), length);
                else // a probe: only the attempt counts, not whether it connects
                    (void)::connect(fd, reinterpret_cast<sockaddr *>(&target), length);
                ::close(fd);
            };
            while (!done) {
                for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
                    probe(AF_INET, type, serverVethAddress);
                    probe(AF_INET6, type, serverVethAddress6);
                }
                ++rounds;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    });
    work();
    // The prober loops until done is set, and it uses this function's locals by reference, so it
    // must be joined before the return.
    done = true;
    prober.join();
    return rounds;
}

// Switches just the tunnel interface; the veth link below it is left as it is.
bool NamespaceLab::setServerPeerUp(bool up) const
{
    return run(m_server,
               {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), m_serverInterface,
                up ? QStringLiteral("up") : QStringLiteral("down")});
}

// Resolves name in the client namespace with resolverFile mounted over /etc/resolv.conf. An empty
// result can mean an unknown name, a failed mount or a timeout; the caller cannot tell them apart.
QByteArray NamespaceLab::lookUpFromClient(const QString &name, const QString &resolverFile) const
{
    QProcess process;
    // Encoded before the start, since the modifier runs in the child between fork and exec, where
    // allocating memory is to be avoided.
    const QByteArray source = QFile::encodeName(resolverFile);
    process.setChildProcessModifier([source] {
        // Only in the child's own mount namespace; "ip netns exec" keeps it.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(source.constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            ::_exit(97);
    });
    process.start(QStringLiteral("ip"),
                  {QStringLiteral("netns"), QStringLiteral("exec"), m_client, QStringLiteral("getent"),
                   QStringLiteral("ahostsv4"), name});
    if (!process.waitForFinished(commandLimitMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

// Naming a key the server already has replaces its allowed addresses. No endpoint is given: the
// server learns it from the client's handshake, so the client has to speak first.
bool NamespaceLab::allowClient(const QString &publicKey, const QStringList &allowedIps)
{
    return run(m_server,
               {QStringLiteral("wg"), QStringLiteral("set"), m_serverInterface, QStringLiteral("peer"), publicKey,
                QStringLiteral("allowed-ips"), allowedIps.join(QLatin1Char(','))});
}

QByteArray NamespaceLab::clientSnapshot() const
{
    QByteArray snapshot;
    const QList<QStringList> views{
        {QStringLiteral("-4"), QStringLiteral("rule")},
        {QStringLiteral("-6"), QStringLiteral("rule")},
        {QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("table"),
         QStringLiteral("all")},
        {QStringLiteral("-6"), QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("table"),
         QStringLiteral("all")},
        {QStringLiteral("link")},
    };
    for (const QStringList &view : views) {
        QByteArray output;
        run({}, QStringList{QStringLiteral("ip"), QStringLiteral("-j"), QStringLiteral("-n"), m_client} + view,
            &output);
        // The newline ends a view's section, which difference() relies on for splitting; the fixed
        // order of views lets changesSince() compare whole snapshots byte by byte.
        snapshot += output + '\n';
    }
    return snapshot;
}

bool NamespaceLab::canRun()
{
    const QString reason = skipReason();
    if (!reason.isEmpty())
        qWarning().noquote() << "skipping the real-tunnel part:" << reason;
    return reason.isEmpty();
}

QString NamespaceLab::changesSince(const QByteArray &before) const
{
    const QByteArray now = clientSnapshot();
    if (now == before)
        return {};
    const QString changes = difference(before, now);
    return changes.isEmpty() ? QStringLiteral("the client namespace changed") : changes;
}

// Compares entry by entry: entries A and B before, B and C after, give "- A" and "+ C". An entry
// with one changed field therefore shows up twice, in its old and its new form. Entries are parsed
// and written again, so the order of keys within one does not matter.
QString NamespaceLab::difference(const QByteArray &before, const QByteArray &after)
{
    const auto entries = [](const QByteArray &snapshot) {
        QStringList all;
        for (const QByteArray &section : snapshot.split('\n')) {
            for (const QJsonValue &entry : QJsonDocument::fromJson(section).array())
                all.append(QString::fromUtf8(QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact)));
        }
        return all;
    };
    const QStringList old = entries(before);
    const QStringList now = entries(after);
    QStringList lines;
    for (const QString &entry : old) {
        if (!now.contains(entry))
            lines.append(QStringLiteral("- ") + entry);
    }
    for (const QString &entry : now) {
        if (!old.contains(entry))
            lines.append(QStringLiteral("+ ") + entry);
    }
    if (lines.isEmpty() && before != after)
        lines.append(QStringLiteral("(the same entries in another order)"));
    return lines.join(QLatin1Char('\n'));
}

// Each try sends one packet and waits up to 2 seconds, so 3 tries take about 6 seconds when
// nothing answers, and run() logs each failure.
bool NamespaceLab::pingFromClient(const QString &address, int tries) const
{
    for (int i = 0; i < tries; ++i) {
        if (run(m_client,
                {QStringLiteral("ping"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                 QStringLiteral("2"), address}))
            return true;
    }
    return false;
}

// Processes are killed before the namespace is deleted: deleting removes only its name, and a
// process still inside, such as wireguard-go in the background, would keep it alive.
void NamespaceLab::tearDown()
{
    if (!m_created)
        return;
    for (const QString &ns : {m_server, m_client}) {
        QByteArray pids;
        if (QFile::exists(QStringLiteral("/var/run/netns/") + ns)
            && run({}, {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("pids"), ns}, &pids)) {
            for (const QByteArray &pid : pids.split('\n')) {
                // The empty piece after the last newline parses as 0, and kill() with 0 would hit
                // this whole process group. The test's own process is listed once its main thread
                // has called enterClient().
                if (pid.toLongLong() > 1 && pid.toLongLong() != QCoreApplication::applicationPid())
                    ::kill(pid_t(pid.toLongLong()), SIGKILL);
            }
        }
        if (QFile::exists(QStringLiteral("/var/run/netns/") + ns))
            run({}, {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("delete"), ns});
    }
    // The control socket is a file, so it outlives the network namespace, and SIGKILL gives
    // wireguard-go no chance to remove it.
    QFile::remove(QStringLiteral("/var/run/wireguard/%1.sock").arg(m_serverInterface));
    // The sockets of client devices that were killed with the namespace.
    const QDir sockets(QStringLiteral("/var/run/wireguard"));
    // QDir lists sockets only with the System filter, as they are neither regular files nor
    // directories.
    for (const QString &name : sockets.entryList({interfacePrefix() + QStringLiteral("*.sock")}, QDir::System))
        QFile::remove(sockets.filePath(name));
    // Makes a further call, such as the destructor's, do nothing.
    m_created = false;
}
