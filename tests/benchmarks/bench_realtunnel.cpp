// A real tunnel, measured (as root; prints "skipped" otherwise). In network
// namespaces of its own (NamespaceLab): the app connected through
// corvane-tunneld against a WireGuard peer, next to what the plain tools do.
//  - tap -> connected: the card's tap until it says "Connected" (a warm
//    connect: the peer already knows the device), against `wg-quick up` of
//    the same settings in the same namespace until its first handshake;
//  - throughput: iperf3 through the tunnel against the bare veth;
//  - CPU of app + host (one process), the service and its wireguard-go over
//    a quiet stretch while connected.
// Not a test: bin/bench-real-tunnel [idle seconds].

#include "appsession.h"
#include "namespacelab.h"
#include "processcpu.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#include <algorithm>

namespace {

// Measures one WireGuard peer by two routes and prints the medians. After a first connect
// registers the device with the peer, the app's taps are timed; the last one leaves the tunnel up
// for the CPU reading and then both iperf3 runs. Only after the app is disconnected do the
// wg-quick runs start, in the same client namespace. The helpers report failure as 0 or -1, and
// main leaves out a ratio whose divisor is not positive.
constexpr int connectTimeoutMs = 60000;
// Odd, so that runs / 2 is the middle index of a sorted list: 3 / 2 = 1, the second of three.
constexpr int runs = 3;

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

// Runs a one-shot iperf3 server in the server namespace and a five-second client against it, then
// takes the receiver's rate from the JSON report. Missing or unparsable output falls through the
// empty objects to 0.
double iperfBitsPerSecond(const NamespaceLab &lab, const QString &address)
{
    QProcess server;
    server.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), lab.serverNamespace(),
                                        QStringLiteral("iperf3"), QStringLiteral("-s"), QStringLiteral("-1"),
                                        QStringLiteral("-B"), address});
    server.waitForStarted();
    // waitForStarted() only tells that the process was launched, not that iperf3 is listening yet.
    QThread::msleep(500);
    QByteArray output;
    NamespaceLab::run(lab.clientNamespace(), {QStringLiteral("iperf3"), QStringLiteral("-J"), QStringLiteral("-t"),
                                              QStringLiteral("5"), QStringLiteral("-c"), address},
                      &output);
    // With -1 the server exits after one client; waiting for that keeps it from overlapping the
    // next measurement.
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

// `wg-quick up` of the app's settings; milliseconds until the first handshake.
qint64 wgQuickUpMs(NamespaceLab &lab, QTextStream &out)
{
    // Each call uses a new key pair, and the peer must accept the public key before wg-quick
    // starts, or no handshake could complete.
    const auto [privateKey, publicKey] = NamespaceLab::generateKeys();
    lab.allowClient(publicKey, {QStringLiteral("10.66.200.2/32")});
    // wg-quick names the interface after the file, and Linux allows 15 characters. The remainder
    // keeps it to 8 at most: pid 1234567 gives "cvq34567".
    const QString name = QStringLiteral("cvq") + QString::number(QCoreApplication::applicationPid() % 100000);
    const QString path = lab.tempPath(name + QStringLiteral(".conf"));
    QFile config(path);
    config.open(QIODevice::WriteOnly);
    // Permissions are narrowed while the file is still empty, before the private key is written.
    config.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The keepalive makes WireGuard start a handshake by itself, so the loop below needs no
    // traffic to trigger one.
    config.write(QStringLiteral("[Interface]\nPrivateKey = %1\nAddress = 10.66.200.2/32\nMTU = 1420\n\n"
                                "[Peer]\nPublicKey = %2\nEndpoint = %3\nAllowedIPs = 0.0.0.0/0, ::/0\n"
                                "PersistentKeepalive = 25\n")
                     .arg(privateKey, lab.serverPublicKey(), lab.serverEndpoint())
                     .toLatin1());
    config.close();
    // Started after the keys and the file are ready, so only wg-quick and the wait for the
    // handshake are counted.
    QElapsedTimer clock;
    clock.start();
    if (!NamespaceLab::run(lab.clientNamespace(), {QStringLiteral("wg-quick"), QStringLiteral("up"), path})) {
        out << "wg-quick up failed" << Qt::endl;
        return -1;
    }
    qint64 elapsed = -1;
    while (clock.elapsed() < connectTimeoutMs) {
        QByteArray handshakes;
        NamespaceLab::run(lab.clientNamespace(),
                          {QStringLiteral("wg"), QStringLiteral("show"), name, QStringLiteral("latest-handshakes")},
                          &handshakes);
        // The output is the peer's key, a tab and a Unix time, which stays 0 until the first
        // handshake.
        if (handshakes.trimmed().split('\t').value(1).toLongLong() > 0) {
            elapsed = clock.elapsed();
            break;
        }
        QThread::msleep(10);
    }
    // Also reached after a timeout: the interface must go before the next run, which uses the same
    // name and address.
    NamespaceLab::run(lab.clientNamespace(), {QStringLiteral("wg-quick"), QStringLiteral("down"), path});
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
    // Text that is not a number converts to 0 and so becomes 1 second.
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
                  {QStringLiteral("--socket"), socket, QStringLiteral("--state-dir"), lab.tempPath(QStringLiteral("state")),
                   QStringLiteral("--interface-prefix"), lab.interfacePrefix(), QStringLiteral("--dns"),
                   QStringLiteral("file"), QStringLiteral("--resolver-file"), lab.tempPath(QStringLiteral("resolv.conf"))});
    // Waits up to 10 s (200 times 50 ms) for the service's socket to appear. Running out is not
    // reported here.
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
        return session.waitFor(session.cardStatusId(), [](const ItemState &s) { return AppSession::isIdleText(s.text); },
                               connectTimeoutMs);
    };
    // The first connect tells the peer the device's key.
    session.tapCard();
    // The tap above cannot complete until the peer knows the device, so its key and address are
    // taken from the backend's output before waiting for "Connected".
    const QStringList client =
        session.backend().waitForLine(QStringLiteral("wg client: "), connectTimeoutMs).split(QLatin1Char(' '));
    // The order matters: admit the key, see the connection come up, tap again to disconnect and
    // wait for idle. The timed loop relies on starting disconnected.
    if (client.size() != 2 || !lab.allowClient(client[0], {client[1]}) || !connected() || !session.tapCard() || !idle()) {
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
        // Disconnects after every run but the last, whose tunnel serves the measurements below.
        if (i + 1 < runs && (!session.tapCard() || !idle()))
            return 1;
    }
    std::sort(tapTimes.begin(), tapTimes.end());

    // Connected: CPU while idle, then throughput.
    const qint64 appPid = session.appProcessId();
    const qint64 servicePid = service.processId();
    // Looked up while connected, and once only, so that both CPU readings refer to the same
    // process.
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
    // Divides by the time that really passed, as the pause may overrun. 0.25 s of CPU over 10 s
    // gives 2.5 percent of one core; several busy threads could exceed 100.
    const double cpuPercent = 100.0 * ProcessCpu::total(idleSpent) / (double(idleClock.elapsed()) / 1000.0);
    // Both throughput runs come after the CPU reading, so their load stays out of it, and before
    // the tap that takes the tunnel down.
    const double tunnelBits = iperfBitsPerSecond(lab, NamespaceLab::serverTunnelAddress);
    const double vethBits = iperfBitsPerSecond(lab, NamespaceLab::serverVethAddress);
    // The wg-quick configuration claims all routes in this namespace, so the app's tunnel is taken
    // down first.
    session.tapCard();
    idle();

    QList<qint64> quickTimes;
    for (int i = 0; i < runs; ++i)
        quickTimes.append(wgQuickUpMs(lab, out));
    std::sort(quickTimes.begin(), quickTimes.end());

    const qint64 tapMedian = tapTimes.at(runs / 2);
    // Failed runs count as -1 and sort first, so the median is -1 once two of the three fail, and
    // the ratio is then left out.
    const qint64 quickMedian = quickTimes.at(runs / 2);
    out << "tap-to-connected-ms (median of " << runs << "): " << tapMedian << Qt::endl;
    out << "wg-quick-up-to-handshake-ms (median of " << runs << "): " << quickMedian << Qt::endl;
    if (quickMedian > 0)
        out << "connect-ratio: " << QString::number(double(tapMedian) / double(quickMedian), 'f', 2) << Qt::endl;
    out << "iperf3-tunnel-mbit: " << QString::number(tunnelBits / 1e6, 'f', 0) << Qt::endl;
    out << "iperf3-veth-mbit: " << QString::number(vethBits / 1e6, 'f', 0) << Qt::endl;
    if (vethBits > 0)
        out << "throughput-ratio: " << QString::number(tunnelBits / vethBits, 'f', 3) << Qt::endl;
    out << "cpu-idle-connected-percent (app+host, service, wireguard-go over " << idleSeconds
        << " s): " << QString::number(cpuPercent, 'f', 2) << Qt::endl;
    out << "  by thread:" << ProcessCpu::describe(idleSpent) << Qt::endl;
    // Asks the service to stop and gives it 15 s; the QProcess destructor would kill it outright.
    // The lab is declared earlier, so it is destroyed after the service.
    service.terminate();
    service.waitForFinished(15000);
    return 0;
}
