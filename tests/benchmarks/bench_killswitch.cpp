// The kill switch and the tunnel's DNS, measured (as root; prints "skipped"
// otherwise), in network namespaces of its own:
//  - applying and removing the kill switch table (one nftables transaction
//    each), median and worst of 20;
//  - lookups per second through the tunnel's DNS (the service's tunnel up,
//    a DNS server at the peer's tunnel address) against the same server
//    reached bare over the veth, one query at a time.
// Not a test: bin/bench-kill-switch [lookups].

#include "killswitch.h"
#include "namespacelab.h"
#include "nftables.h"
#include "requestlines.h"
#include "servicerun.h"
#include "tinydnsresponder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTextStream>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

using namespace RequestLines;

namespace {

constexpr int tableRuns = 20;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Lookups answered per second, one query after the other, from this thread.
double lookupsPerSecond(const QString &server, int lookups)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(53);
    target.sin_addr.s_addr = htonl(QHostAddress(server).toIPv4Address());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0)
        return 0;
    QElapsedTimer clock;
    clock.start();
    int answered = 0;
    char buffer[512];
    for (int i = 0; i < lookups; ++i) {
        const QByteArray query = TinyDnsResponder::query(QStringLiteral("vault.corvane-test"), quint16(i));
        if (::send(fd, query.constData(), size_t(query.size()), 0) < 0)
            continue;
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 1000) > 0 && ::recv(fd, buffer, sizeof buffer, 0) > 0)
            ++answered;
    }
    ::close(fd);
    return answered * 1000.0 / std::max<qint64>(1, clock.elapsed());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (const QString reason = NamespaceLab::skipReason(); !reason.isEmpty()) {
        out << "bench-kill-switch: skipped (" << reason << ")\n";
        return 0;
    }
    const int lookups = argc > 1 ? std::max(100, atoi(argv[1])) : 3000;
    NamespaceLab lab;
    if (!lab.setUp()) {
        out << "bench-kill-switch: the namespaces could not be set up\n";
        return 1;
    }

    // The table alone, in the client namespace.
    QList<double> applyMs;
    QList<double> removeMs;
    QString error;
    NamespaceLab::inNamespace(lab.clientNamespace(), [&] {
        Nftables nftables;
        KillSwitch rules;
        rules.table = KillSwitch::tableFor(QStringLiteral("cvbench0"));
        rules.tunnelInterface = QStringLiteral("cvbench0");
        rules.endpointHost = NamespaceLab::serverVethAddress;
        rules.endpointPort = NamespaceLab::serverPort;
        rules.mark = 51820;
        rules.tunnelHasIpv6 = true;
        for (int i = 0; i < tableRuns && error.isEmpty(); ++i) {
            QElapsedTimer clock;
            clock.start();
            error = rules.apply(nftables).error();
            applyMs.append(clock.nsecsElapsed() / 1e6);
            clock.restart();
            if (error.isEmpty())
                error = KillSwitch::remove(nftables, rules.table).error();
            removeMs.append(clock.nsecsElapsed() / 1e6);
        }
    });
    if (!error.isEmpty()) {
        out << "bench-kill-switch: " << error << '\n';
        return 1;
    }
    out << QStringLiteral("kill switch apply: median %1 ms, worst %2 ms (%3 runs)\n")
               .arg(median(applyMs), 0, 'f', 2)
               .arg(*std::max_element(applyMs.cbegin(), applyMs.cend()), 0, 'f', 2)
               .arg(tableRuns);
    out << QStringLiteral("kill switch remove: median %1 ms, worst %2 ms\n")
               .arg(median(removeMs), 0, 'f', 2)
               .arg(*std::max_element(removeMs.cbegin(), removeMs.cend()), 0, 'f', 2);
    out.flush();

    // One DNS server answering on the veth and inside the tunnel.
    const QHash<QString, QString> names{{QStringLiteral("vault.corvane-test"), QStringLiteral("10.66.0.77")}};
    TinyDnsResponder bare(names);
    TinyDnsResponder tunnelled(names);
    if (!bare.start(lab.serverNamespace(), NamespaceLab::serverVethAddress)
        || !tunnelled.start(lab.serverNamespace(), NamespaceLab::serverTunnelAddress)) {
        out << "bench-kill-switch: the DNS servers could not start\n";
        return 1;
    }
    double bareRate = 0;
    NamespaceLab::inNamespace(lab.clientNamespace(),
                              [&] { bareRate = lookupsPerSecond(NamespaceLab::serverVethAddress, lookups); });

    const auto [privateKey, publicKey] = admitClient(lab);
    ServiceRun service(lab.clientNamespace(), lab.tempPath(QStringLiteral("tunneld.sock")),
                       lab.tempPath(QStringLiteral("state")), lab.interfacePrefix());
    service.setExtraArguments({QStringLiteral("--dns"), QStringLiteral("file"), QStringLiteral("--resolver-file"),
                               lab.tempPath(QStringLiteral("resolv.conf"))});
    auto socket = service.start() ? service.connect() : nullptr;
    QJsonObject settings = configuration(privateKey, lab.serverPublicKey(), lab.serverEndpoint());
    settings.insert(QStringLiteral("wgDns"), NamespaceLab::serverTunnelAddress);
    QJsonObject request = startRequest(QStringLiteral("bench"), settings);
    request.insert(QStringLiteral("killSwitch"), true);
    const auto started = socket ? ServiceRun::request(*socket, request) : std::nullopt;
    if (!started || !started->value(QLatin1String("ok")).toBool()
        || !lab.pingFromClient(NamespaceLab::serverTunnelAddress)) {
        out << "bench-kill-switch: the tunnel did not come up\n" << service.log();
        return 1;
    }
    double tunnelRate = 0;
    NamespaceLab::inNamespace(lab.clientNamespace(),
                              [&] { tunnelRate = lookupsPerSecond(NamespaceLab::serverTunnelAddress, lookups); });
    ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("bench")));

    out << QStringLiteral("lookups per second, bare resolver over the veth: %1\n").arg(bareRate, 0, 'f', 0);
    out << QStringLiteral("lookups per second, tunnel DNS (kill switch on): %1\n").arg(tunnelRate, 0, 'f', 0);
    out << QStringLiteral("ratio tunnel/bare: %1 (%2 lookups each, one at a time)\n")
               .arg(bareRate > 0 ? tunnelRate / bareRate : 0, 0, 'f', 2)
               .arg(lookups);
    return 0;
}
