// corvane-tunneld: the only part of the client that runs as root. It owns the
// WireGuard interfaces, routes and rules of the tunnels that allowed local
// users ask for over its socket, keeps them while their clients come and go
// and while the service itself restarts, and undoes them when their users ask
// (and, with --restore-only, all that a former run left).

#include "accesspolicy.h"
#include "controlserver.h"
#include "tunneldoptions.h"
#include "tunnelservice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop cleanly.
void quitOnSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
        qDebug() << "[Tunnel] stopping on a signal";
        QCoreApplication::quit();
    });
    struct sigaction action
    {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-tunneld"));
    ::signal(SIGPIPE, SIG_IGN);

    const auto options = TunneldOptions::parse(QCoreApplication::arguments());
    if (!options) {
        fprintf(stderr, "corvane-tunneld: %s\n", qPrintable(options.error()));
        return 2;
    }
    if (!options->help.isEmpty()) {
        fputs(qPrintable(options->help), stdout);
        return 0;
    }
    const auto policy = AccessPolicy::create(options->allowUser, options->allowGroup);
    if (!policy) {
        fprintf(stderr, "corvane-tunneld: %s\n", qPrintable(policy.error()));
        return 2;
    }
    if (::geteuid() != 0)
        qWarning() << "[Tunnel] not running as root: interfaces and routes cannot be changed";

    TunnelService service({QDir(options->stateDir).filePath(QStringLiteral("journal.json")), options->interfacePrefix,
                           options->wireGuardProgram, options->dns, options->resolverFile});
    if (const Result<> problems = service.restore(!options->restoreOnly); !problems)
        qWarning().noquote() << "[Tunnel] a former run's changes were not all undone:" << problems.error();
    if (options->restoreOnly)
        return 0;

    ControlServer server(*policy, service);
    if (const Result<> listening = server.listen(options->socketPath); !listening) {
        fprintf(stderr, "corvane-tunneld: cannot listen on %s: %s\n", qPrintable(options->socketPath),
                qPrintable(listening.error()));
        return 1;
    }
    quitOnSignals();
    qDebug().noquote() << "[Tunnel] listening on" << options->socketPath;
    // The tunnels stay up (and journalled) when the service ends: the next
    // start takes them over, "--restore-only" undoes them.
    return QCoreApplication::exec();
}
