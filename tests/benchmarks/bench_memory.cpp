// Resident memory of corvane after a realistic start: the reference backend
// on loopback, sign-in and a connect through the UI inspector, then about ten
// seconds on the VPN screen with the tunnel up. Prints the app process's
// VmRSS and its peak (VmHWM) from /proc (target: VmRSS under 150 MB).
// Not a test: run it by hand, bin/bench-memory [seconds on the VPN screen].

#include "appsession.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <optional>

namespace {

constexpr int defaultSettleSeconds = 10;
constexpr int connectTimeoutMs = 30000;
constexpr double targetRssMb = 150;

// A "VmRSS:   123456 kB" line of /proc/<pid>/status in MiB.
std::optional<double> statusFigureMb(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith(field + ':'))
            continue;
        const QList<QByteArray> parts = line.mid(field.size() + 1).simplified().split(' ');
        bool ok = false;
        const qint64 kiB = parts.value(0).toLongLong(&ok);
        if (ok)
            return kiB / 1024.0;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int settleSeconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : defaultSettleSeconds;

    AppSession session(QStringLiteral("bench-memory"));
    if (!session.start()) {
        out << "bench-memory: the app did not start" << Qt::endl;
        return 1;
    }
    if (!session.signIn(session.backend().demoUser(), session.backend().demoPassword())
        || !session.waitForPage(QStringLiteral("/vpn"))) {
        out << "bench-memory: could not sign in" << Qt::endl;
        return 1;
    }
    const bool connected = session.tapCard()
        && session.waitForText(session.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs);
    if (!connected)
        out << "bench-memory: the connect did not finish; measuring the signed-in screen only" << Qt::endl;
    AppSession::pause(settleSeconds * 1000);

    const qint64 pid = session.appProcessId();
    const auto rss = statusFigureMb(pid, "VmRSS");
    const auto peak = statusFigureMb(pid, "VmHWM");
    if (!rss || !peak) {
        out << "bench-memory: cannot read /proc/" << pid << "/status" << Qt::endl;
        return 1;
    }
    out << "state: " << (connected ? "connected" : "signed in, not connected") << ", " << settleSeconds
        << " s on the VPN screen" << Qt::endl;
    out << "vm-rss-mb: " << QString::number(*rss, 'f', 1) << " (target < " << targetRssMb << ": "
        << (*rss < targetRssMb ? "met" : "missed") << ")" << Qt::endl;
    out << "vm-hwm-mb: " << QString::number(*peak, 'f', 1) << Qt::endl;
    return 0;
}
