// Connect and disconnect as the user sees them, on the simulated tunnel: the
// status card's tap until it says "Connected", and the tap on a connected
// card until it offers to connect again. The whole program (app, host and
// reference backend on loopback) runs as in the end-to-end tests, so the
// figures include the inspector's 100 ms polling. Prints medians.
// Not a test: bin/bench-vpn-toggle [runs].

#include "appsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int toggleTimeoutMs = 30000;

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;

    AppSession session(QStringLiteral("bench-vpn-toggle"));
    if (!session.start() || !session.signIn(session.backend().demoUser(), session.backend().demoPassword())
        || !session.waitForPage(QStringLiteral("/vpn"))) {
        out << "bench-vpn-toggle: could not sign in" << Qt::endl;
        return 1;
    }
    const auto connected = [&] {
        return session.waitForText(session.cardStatusId(), QStringLiteral("Connected"), toggleTimeoutMs);
    };
    const auto idle = [&] {
        return session.waitFor(session.cardStatusId(), [](const ItemState &s) { return AppSession::isIdleText(s.text); },
                               toggleTimeoutMs);
    };
    // The first connect registers the device with the backend.
    if (!session.tapCard() || !connected() || !session.tapCard() || !idle()) {
        out << "bench-vpn-toggle: the first connect failed" << Qt::endl;
        return 1;
    }

    QList<qint64> connectTimes;
    QList<qint64> disconnectTimes;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!session.tapCard() || !connected()) {
            out << "bench-vpn-toggle: a connect failed" << Qt::endl;
            return 1;
        }
        connectTimes.append(clock.elapsed());
        // Let the tunnel settle (arming, the first poll) as a user would.
        AppSession::pause(1500);
        clock.restart();
        if (!session.tapCard() || !idle()) {
            out << "bench-vpn-toggle: a disconnect failed" << Qt::endl;
            return 1;
        }
        disconnectTimes.append(clock.elapsed());
        AppSession::pause(500);
    }
    out << "tap-to-connected-ms (median of " << runs << "): " << median(connectTimes) << Qt::endl;
    out << "tap-to-connect-shown-ms (median of " << runs << "): " << median(disconnectTimes) << Qt::endl;
    return 0;
}
