// A real tunnel, measured (as root; prints "skipped" otherwise). In network
// namespaces of its own (NamespaceLab): the app connected through
// corvane-tunneld against a WireGuard peer, next to what the plain tools do.
//  - tap -> connected: the card's tap until it says "Connected" (a warm
//    connect: the peer already knows the device), against `wg-quick up` of
//    the same settings in the same namespace until its first handshake;
//  - `corvane --connect` from a disconnected running app until it exits
//    (it answers once the tunnel has its handshake), against the same steps
//    done by hand with wireguard-go, `wg` and `ip` until the first handshake;
//  - handshake -> connected: the peer's namespace drops UDP when the card
//    is tapped and takes it again after a random delay, so the device's
//    next handshake attempt (some 5 s on, with its own jitter) falls at no
//    fixed point of the app's polling; from the handshake, as the device
//    tells its time, until the card says "Connected". Reference: the 300 ms
//    poll pause the app would otherwise wait up to;
//  - throughput: iperf3 through the tunnel against the bare veth and against
//    that hand-made wireguard-go (same MTU, same peer);
//  - CPU of app + host (one process), the service and its wireguard-go over
//    a quiet stretch while connected.
// Throughput figures are medians of a few 5 s runs; on a busy machine they
// still vary by several percent. With QT_MESSAGE_PATTERN='%{time process}
// %{message}' the service's log shows its own start-to-up time.
// Not a test: bin/bench-real-tunnel [idle seconds].

#include "appsession.h"
#include "namespacelab.h"
#include "processcpu.h"
#include "uapiclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QLocalSocket>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <memory>

namespace {

constexpr int connectTimeoutMs = 60000;
constexpr int runs = 3;
constexpr int handshakeRuns = 7;
// What the app's polling alone may add after the handshake.
constexpr int pollPauseMs = 300;

// Scans /proc for a process with this parent and command name; returns 0 when there is none. The
// kernel keeps only 15 characters of a name, so a longer one would not match.
qint64 childNamed(qint64 parent, const QByteArray &name)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // Not every directory in /proc is a process, and a process can exit between the listing
        // and this open.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // A command name may itself hold spaces or parentheses, so fields are counted from the
        // last ')'. "812 (wireguard-go) S 790 ..." becomes "S 790 ...", where field 1 is the
        // parent, 790.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toLongLong() == parent && text.contains('(' + name + ')'))
            return entry.toLongLong();
    }
    return 0;
}

double iperfBitsPerSecond(const NamespaceLab &lab, const QString &address)
{
    QProcess server;
    server.start(QStringLiteral("ip"),
                 {QStringLiteral("netns"), QStringLiteral("exec"), lab.serverNamespace(), QStringLiteral("iperf3"),
                  QStringLiteral("-s"), QStringLiteral("-1"), QStringLiteral("-B"), address});
    server.waitForStarted();
    QThread::msleep(500);
    QByteArray output;
    // The first second (a device just made, slow start) is left out.
    NamespaceLab::run(lab.clientNamespace(),
                      {QStringLiteral("iperf3"), QStringLiteral("-J"), QStringLiteral("-O"), QStringLiteral("1"),
                       QStringLiteral("-t"), QStringLiteral("5"), QStringLiteral("-c"), address},
                      &output);
    server.waitForFinished(10000);
    return QJsonDocument::fromJson(output)
        .object()
        .value(QLatin1String("end"))
        .toObject()
        .value(QLatin1String("sum_received"))
        .toObject()
        .value(QLatin1String("bits_per_second"))
        .toDouble();
}

// The hand-made tunnels' address, and the app's MTU.
const QString handAddress = QStringLiteral("10.66.200.2/32");
constexpr int tunnelMtu = 1420;

// An owner-only file in the lab's folder.
QString writeSecret(const NamespaceLab &lab, const QString &name, const QString &text)
{
    const QString path = lab.tempPath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(text.toLatin1());
    return path;
}

// Milliseconds on `clock` until the interface's first handshake; -1 when
// none came in time. `ns` as for NamespaceLab::run.
qint64 untilHandshake(const QString &ns, const QString &name, const QElapsedTimer &clock)
{
    while (clock.elapsed() < connectTimeoutMs) {
        QByteArray handshakes;
        NamespaceLab::run(ns, {QStringLiteral("wg"), QStringLiteral("show"), name, QStringLiteral("latest-handshakes")},
                          &handshakes);
        if (handshakes.trimmed().split('\t').value(1).toLongLong() > 0)
            return clock.elapsed();
        QThread::msleep(10);
    }
    return -1;
}

// The server namespace drops (true) or takes again all UDP: the client's
// handshake attempts go unanswered meanwhile.
bool holdPeer(const NamespaceLab &lab, bool hold)
{
    const QString table = QStringLiteral("corvane-bench-hold");
    if (!hold)
        return NamespaceLab::run(
            lab.serverNamespace(),
            {QStringLiteral("nft"), QStringLiteral("delete"), QStringLiteral("table"), QStringLiteral("inet"), table});
    const QByteArray rules = "table inet " + table.toLatin1()
        + " {\n chain input {\n  type filter hook input priority 0; policy accept;\n  meta l4proto udp drop\n }\n}\n";
    return NamespaceLab::run(lab.serverNamespace(), {QStringLiteral("nft"), QStringLiteral("-f"), QStringLiteral("-")},
                             nullptr, rules);
}

// When the service's device (named with the prefix) had its latest
// handshake, in milliseconds since the epoch, as its UAPI tells to the
// nanosecond; -1 when no device answers with one.
qint64 serviceHandshakeMs(const QString &prefix)
{
    const QDir sockets = QFileInfo(UapiClient::socketPath(prefix)).dir();
    for (const QString &entry : sockets.entryList({prefix + QStringLiteral("*.sock")}, QDir::System)) {
        QLocalSocket socket;
        socket.connectToServer(sockets.filePath(entry));
        if (!socket.waitForConnected(1000))
            continue;
        socket.write("get=1\n\n");
        QByteArray reply;
        while (!reply.endsWith("\n\n") && socket.waitForReadyRead(1000))
            reply += socket.readAll();
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        for (const QByteArray &line : reply.split('\n')) {
            if (line.startsWith("last_handshake_time_sec="))
                seconds = std::max(seconds, line.mid(24).toLongLong());
            else if (line.startsWith("last_handshake_time_nsec="))
                nanoseconds = line.mid(25).toLongLong();
        }
        if (seconds > 0)
            return seconds * 1000 + nanoseconds / 1000000;
    }
    return -1;
}

// `wg-quick up` of the app's settings; milliseconds until the first handshake.
qint64 wgQuickUpMs(NamespaceLab &lab, QTextStream &out)
{
    const auto [privateKey, publicKey] = NamespaceLab::generateKeys();
    lab.allowClient(publicKey, {handAddress});
    const QString name = QStringLiteral("cvq") + QString::number(QCoreApplication::applicationPid() % 100000);
    const QString path =
        writeSecret(lab, name + QStringLiteral(".conf"),
                    QStringLiteral("[Interface]\nPrivateKey = %1\nAddress = %4\nMTU = %5\n\n"
                                   "[Peer]\nPublicKey = %2\nEndpoint = %3\nAllowedIPs = 0.0.0.0/0, ::/0\n"
                                   "PersistentKeepalive = 25\n")
                        .arg(privateKey, lab.serverPublicKey(), lab.serverEndpoint(), handAddress)
                        .arg(tunnelMtu));
    QElapsedTimer clock;
    clock.start();
    if (!NamespaceLab::run(lab.clientNamespace(), {QStringLiteral("wg-quick"), QStringLiteral("up"), path})) {
        out << "wg-quick up failed" << Qt::endl;
        return -1;
    }
    const qint64 elapsed = untilHandshake(lab.clientNamespace(), name, clock);
    NamespaceLab::run(lab.clientNamespace(), {QStringLiteral("wg-quick"), QStringLiteral("down"), path});
    return elapsed;
}

// What the service does for a connect, by hand in this process's namespace
// (the client's): a wireguard-go device, `wg set` of key and peer, address,
// MTU and up, a route to the peer's tunnel network. Milliseconds until the
// first handshake; then iperf3 through it into `bits` before it goes.
qint64 handMadeTunnelMs(NamespaceLab &lab, QTextStream &out, double *bits)
{
    const auto [privateKey, publicKey] = NamespaceLab::generateKeys();
    lab.allowClient(publicKey, {handAddress});
    const QString name = QStringLiteral("cvh") + QString::number(QCoreApplication::applicationPid() % 100000);
    const QString keyFile = writeSecret(lab, name + QStringLiteral(".key"), privateKey);
    const QString ip = QStringLiteral("ip");
    const QList<QStringList> steps{
        {QStringLiteral("wireguard-go"), name},
        {QStringLiteral("wg"), QStringLiteral("set"), name, QStringLiteral("private-key"), keyFile,
         QStringLiteral("peer"), lab.serverPublicKey(), QStringLiteral("endpoint"), lab.serverEndpoint(),
         QStringLiteral("allowed-ips"), QStringLiteral("0.0.0.0/0,::/0"), QStringLiteral("persistent-keepalive"),
         QStringLiteral("25")},
        {ip, QStringLiteral("address"), QStringLiteral("add"), handAddress, QStringLiteral("dev"), name},
        {ip, QStringLiteral("link"), QStringLiteral("set"), name, QStringLiteral("mtu"), QString::number(tunnelMtu),
         QStringLiteral("up")},
        {ip, QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("10.66.0.0/16"), QStringLiteral("dev"),
         name},
    };
    QElapsedTimer clock;
    clock.start();
    qint64 elapsed = -1;
    if (std::all_of(steps.begin(), steps.end(), [](const QStringList &step) { return NamespaceLab::run({}, step); }))
        elapsed = untilHandshake({}, name, clock);
    else
        out << "the hand-made tunnel could not be set up" << Qt::endl;
    if (elapsed >= 0)
        *bits = iperfBitsPerSecond(lab, NamespaceLab::serverTunnelAddress);
    // wireguard-go ends with its device.
    NamespaceLab::run({}, {ip, QStringLiteral("link"), QStringLiteral("delete"), name});
    return elapsed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (const QString reason = NamespaceLab::skipReason(); !reason.isEmpty()) {
        out << "bench-real-tunnel: skipped (" << reason << ")" << Qt::endl;
        return 0;
    }
    const int idleSeconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    NamespaceLab lab;
    if (!lab.setUp() || !lab.enterClient()) {
        out << "bench-real-tunnel: the namespaces could not be set up" << Qt::endl;
        return 1;
    }
    const QString socket = lab.tempPath(QStringLiteral("tunneld.sock"));
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(qEnvironmentVariable("CORVANE_BIN_DIR", QCoreApplication::applicationDirPath())
                      + QStringLiteral("/corvane-tunneld"),
                  {QStringLiteral("--socket"), socket, QStringLiteral("--state-dir"),
                   lab.tempPath(QStringLiteral("state")), QStringLiteral("--interface-prefix"), lab.interfacePrefix(),
                   QStringLiteral("--dns"), QStringLiteral("file"), QStringLiteral("--resolver-file"),
                   lab.tempPath(QStringLiteral("resolv.conf"))});
    for (int i = 0; i < 200 && !QFile::exists(socket); ++i)
        QThread::msleep(50);

    AppSession session(QStringLiteral("bench-real-tunnel"));
    session.setBackendArguments({QStringLiteral("--wg-peer-public-key"), lab.serverPublicKey(),
                                 QStringLiteral("--wg-peer-endpoint"), lab.serverEndpoint()});
    session.setTunnelServiceSocket(socket);
    if (!session.start() || !session.signIn(session.backend().demoUser(), session.backend().demoPassword())
        || !session.waitForPage(QStringLiteral("/vpn"))) {
        out << "bench-real-tunnel: could not sign in" << Qt::endl;
        return 1;
    }
    const auto connected = [&] {
        return session.waitForText(session.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs);
    };
    const auto idle = [&] {
        return session.waitFor(
            session.cardStatusId(), [](const ItemState &s) { return AppSession::isIdleText(s.text); },
            connectTimeoutMs);
    };
    // The first connect tells the peer the device's key.
    session.tapCard();
    const QStringList client =
        session.backend().waitForLine(QStringLiteral("wg client: "), connectTimeoutMs).split(QLatin1Char(' '));
    if (client.size() != 2 || !lab.allowClient(client[0], {client[1]}) || !connected() || !session.tapCard()
        || !idle()) {
        out << "bench-real-tunnel: the first connect failed" << Qt::endl;
        return 1;
    }

    QList<qint64> tapTimes;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!session.tapCard() || !connected()) {
            out << "bench-real-tunnel: a connect failed" << Qt::endl;
            return 1;
        }
        tapTimes.append(clock.elapsed());
        if (i + 1 < runs && (!session.tapCard() || !idle()))
            return 1;
    }
    std::sort(tapTimes.begin(), tapTimes.end());

    // Connected: CPU while idle, then throughput.
    const qint64 appPid = session.appProcessId();
    const qint64 servicePid = service.processId();
    const qint64 devicePid = childNamed(servicePid, "wireguard-go");
    const auto readCpu = [&] {
        ProcessCpu::Reading reading = ProcessCpu::read(appPid);
        ProcessCpu::merge(&reading, ProcessCpu::read(servicePid));
        ProcessCpu::merge(&reading, ProcessCpu::read(devicePid));
        return reading;
    };
    const ProcessCpu::Reading cpuBefore = readCpu();
    QElapsedTimer idleClock;
    idleClock.start();
    AppSession::pause(idleSeconds * 1000);
    const auto idleSpent = ProcessCpu::spentByName(cpuBefore, readCpu());
    const double cpuPercent = 100.0 * ProcessCpu::total(idleSpent) / (double(idleClock.elapsed()) / 1000.0);
    QList<double> tunnelRuns;
    for (int i = 0; i < runs; ++i)
        tunnelRuns.append(iperfBitsPerSecond(lab, NamespaceLab::serverTunnelAddress));
    std::sort(tunnelRuns.begin(), tunnelRuns.end());
    const double tunnelBits = tunnelRuns.at(runs / 2);
    const double vethBits = iperfBitsPerSecond(lab, NamespaceLab::serverVethAddress);
    session.tapCard();
    idle();

    // The command line from a disconnected running app, until it exits. The
    // echo service answers on this thread, so its loop keeps running.
    QList<qint64> commandTimes;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const std::unique_ptr<QProcess> launch = session.startCommandLine({QStringLiteral("--connect")});
        while (launch->state() != QProcess::NotRunning && clock.elapsed() < connectTimeoutMs)
            AppSession::pause(2);
        commandTimes.append(clock.elapsed());
        const AppSession::CommandLineRun run = AppSession::finishCommandLine(*launch, 1000);
        if (run.exitCode != 0 || !run.output.contains("State: connected") || !connected() || !session.tapCard()
            || !idle()) {
            out << "bench-real-tunnel: corvane --connect failed: " << run.output << run.errors << Qt::endl;
            return 1;
        }
    }
    std::sort(commandTimes.begin(), commandTimes.end());

    QList<qint64> handshakeTimes;
    QStringList handshakeOffsets; // after the tap, to show they are spread
    for (int i = 0; i < handshakeRuns; ++i) {
        if (!holdPeer(lab, true) || !session.tapCard())
            return 1;
        QElapsedTimer clock;
        clock.start();
        AppSession::pause(QRandomGenerator::global()->bounded(500, 3000));
        holdPeer(lab, false);
        session.setPollInterval(2);
        const bool shown = connected();
        const qint64 shownAt = QDateTime::currentMSecsSinceEpoch();
        const qint64 shownAfterTap = clock.elapsed();
        session.setPollInterval(100);
        const qint64 handshake = serviceHandshakeMs(lab.interfacePrefix());
        if (!shown || handshake < 0 || !session.tapCard() || !idle()) {
            out << "bench-real-tunnel: a connect after a late handshake failed" << Qt::endl;
            return 1;
        }
        handshakeTimes.append(shownAt - handshake);
        handshakeOffsets.append(QString::number(shownAfterTap - handshakeTimes.last()));
    }
    std::sort(handshakeTimes.begin(), handshakeTimes.end());

    QList<qint64> quickTimes;
    QList<qint64> handTimes;
    QList<double> handRuns;
    for (int i = 0; i < runs; ++i) {
        quickTimes.append(wgQuickUpMs(lab, out));
        double bits = 0;
        handTimes.append(handMadeTunnelMs(lab, out, &bits));
        handRuns.append(bits);
    }
    std::sort(quickTimes.begin(), quickTimes.end());
    std::sort(handTimes.begin(), handTimes.end());
    std::sort(handRuns.begin(), handRuns.end());
    const double handBits = handRuns.at(runs / 2);

    const qint64 tapMedian = tapTimes.at(runs / 2);
    const qint64 quickMedian = quickTimes.at(runs / 2);
    out << "tap-to-connected-ms (median of " << runs << "): " << tapMedian << Qt::endl;
    out << "wg-quick-up-to-handshake-ms (median of " << runs << "): " << quickMedian << Qt::endl;
    if (quickMedian > 0)
        out << "connect-ratio: " << QString::number(double(tapMedian) / double(quickMedian), 'f', 2) << Qt::endl;
    const qint64 commandMedian = commandTimes.at(runs / 2);
    const qint64 handMedian = handTimes.at(runs / 2);
    out << "command-line-connect-ms (median of " << runs << "): " << commandMedian << Qt::endl;
    out << "by-hand-wireguard-go-to-handshake-ms (median of " << runs << "): " << handMedian << Qt::endl;
    if (handMedian > 0)
        out << "command-line-connect-ratio: " << QString::number(double(commandMedian) / double(handMedian), 'f', 2)
            << Qt::endl;
    out << "handshake-to-connected-ms (median, max of " << handshakeRuns
        << ", handshakes at random offsets): " << handshakeTimes.at(handshakeRuns / 2) << ", " << handshakeTimes.last()
        << " (goal <= 50; the poll pause alone: up to " << pollPauseMs << ")" << Qt::endl;
    out << "  handshakes after the tap (ms): " << handshakeOffsets.join(QStringLiteral(", ")) << Qt::endl;
    out << "iperf3-tunnel-mbit (median of " << runs << "): " << QString::number(tunnelBits / 1e6, 'f', 0) << Qt::endl;
    out << "iperf3-veth-mbit: " << QString::number(vethBits / 1e6, 'f', 0) << Qt::endl;
    if (vethBits > 0)
        out << "throughput-ratio: " << QString::number(tunnelBits / vethBits, 'f', 3) << Qt::endl;
    out << "iperf3-by-hand-wireguard-go-mbit (median of " << runs << "): " << QString::number(handBits / 1e6, 'f', 0)
        << Qt::endl;
    if (handBits > 0)
        out << "throughput-ratio-to-by-hand: " << QString::number(tunnelBits / handBits, 'f', 3) << Qt::endl;
    out << "cpu-idle-connected-percent (app+host, service, wireguard-go over " << idleSeconds
        << " s): " << QString::number(cpuPercent, 'f', 2) << Qt::endl;
    out << "  by thread:" << ProcessCpu::describe(idleSpent) << Qt::endl;
    service.terminate();
    service.waitForFinished(15000);
    return 0;
}
