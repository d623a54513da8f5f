// Connect/disconnect soak: the real controller, VPN service and host adapters
// over the scripted host, signed in to the reference backend on loopback,
// run through many connect/disconnect cycles in this process. Prints resident
// memory, open file descriptors, live QObjects and live timers at the start,
// after a warm-up and at the end. Not a test: nothing here passes or fails on
// a figure (tools/soak.sh [CYCLES]).

#include "backendprocess.h"
#include "liveobjects.h"
#include "vpncontrollerrig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <optional>

using namespace Corvane;

namespace {

constexpr int defaultCycles = 10000;
constexpr int warmUpCycles = 100;

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toLongLong() / 1024.0;
    }
    return -1;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

void report(const char *when, int cycles)
{
    const LiveObjects::Count live = LiveObjects::instance().count();
    std::printf("%-10s cycles %6d  RSS %7.1f MB  fds %4d  QObjects %6d  timers %4d (active %d)\n", when, cycles,
                residentMb(), openDescriptors(), live.objects, live.timers, live.activeTimers);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const bool hooked = LiveObjects::instance().install();
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? QByteArray(argv[1]).toInt() : defaultCycles;
    if (cycles <= 0) {
        std::fprintf(stderr, "usage: soak-vpn [CYCLES]\n");
        return 2;
    }
    if (!hooked)
        std::fprintf(stderr, "QObject hooks unavailable: object and timer counts are not kept\n");

    BackendProcess backend;
    if (!backend.startDemo()) {
        std::fprintf(stderr, "the reference backend did not start: %s\n", qPrintable(backend.standardError()));
        return 1;
    }
    // The scripted tunnel comes up and handshakes at once; the service waits
    // only as long as its own steps take.
    VpnServiceTiming timing = quickService();
    timing.handshakePause = std::chrono::milliseconds(1);
    timing.disconnectSettle = std::chrono::milliseconds(0);
    std::optional<Rig> rig(std::in_place, backend.baseUrl(), nullptr, timing);
    rig->host.connectDelayMs = 0;
    rig->host.handshakeAfterMs = 0;
    if (!rig->signIn(backend.demoUser(), backend.demoPassword()) || !rig->start()) {
        std::fprintf(stderr, "sign-in or the controller's start failed\n");
        return 1;
    }
    const VpnServer server = QCoro::waitFor(rig->servers->vpnServers()).value(0);
    report("start", 0);

    QElapsedTimer clock;
    clock.start();
    int failures = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        if (rig->connect(server) || rig->status() != VpnConnectionStatus::connected)
            ++failures;
        QCoro::waitFor(rig->notifier->disconnect());
        if (rig->status() != VpnConnectionStatus::disconnected)
            ++failures;
        // The scripted host and the haptics stand-in record every call; what
        // they keep is theirs, not the app's.
        rig->host.forgetCalls();
        rig->hapticSink.fired.clear();
        if (cycle == warmUpCycles)
            report("warmed up", cycle);
        else if (cycle % 2000 == 0 && cycle != cycles)
            report("", cycle);
    }
    // Whatever was deferred (deleteLater, finished replies) settles first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    report("end", cycles);
    std::printf("%d cycles in %.1f s (%.2f ms each), %d failed\n", cycles, clock.elapsed() / 1000.0,
                double(clock.elapsed()) / cycles, failures);
    rig.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    report("torn down", cycles);
    // Time limits still pending run out by the longest one.
    QEventLoop settle;
    QTimer::singleShot(timing.connectLimit + std::chrono::milliseconds(500), &settle, &QEventLoop::quit);
    settle.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    report("settled", cycles);
    return failures ? 1 : 0;
}
