// Connect and disconnect as the user sees them, on the simulated tunnel: the
// status card's tap until it says "Connected", and the tap on a connected
// card until it says "Disconnecting" (the first feedback) and until it offers
// to connect again. The whole program (app, host and reference backend on
// loopback) runs as in the end-to-end tests, with the simulated tunnel's
// handshake fixed at 300 ms; the inspector is asked every few milliseconds,
// so the figures are that close to what is on screen.
// Prints medians.
// Not a test: bin/bench-vpn-toggle [runs].

#include "appsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int toggleTimeoutMs = 30000;
constexpr int pollIntervalMs = 5;
// What the service holds "Disconnecting" for, at the least.
constexpr int disconnectSettleMs = 500;

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

QString verdict(qint64 value, qint64 goal)
{
    return value <= goal ? QStringLiteral("met") : QStringLiteral("missed");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;

    AppSession session(QStringLiteral("bench-vpn-toggle"));
    if (!session.setSimulatedTunnel(QStringLiteral("handshakeMs=300")) || !session.start()
        || !session.signIn(session.backend().demoUser(), session.backend().demoPassword())
        || !session.waitForPage(QStringLiteral("/vpn"))) {
        out << "bench-vpn-toggle: could not sign in" << Qt::endl;
        return 1;
    }
    session.setPollInterval(pollIntervalMs);
    const QString statusId = session.cardStatusId();
    const auto connected = [&] { return session.waitForText(statusId, QStringLiteral("Connected"), toggleTimeoutMs); };
    // Until the card is idle again; notes when it first said "Disconnecting".
    const auto idle = [&](const QElapsedTimer &clock, qint64 *disconnectingAt) {
        return session.waitFor(
            statusId,
            [&](const ItemState &s) {
                if (disconnectingAt && *disconnectingAt < 0 && s.text.startsWith(QLatin1String("Disconnecting")))
                    *disconnectingAt = clock.elapsed();
                return AppSession::isIdleText(s.text);
            },
            toggleTimeoutMs);
    };
    // The first connect registers the device with the backend.
    QElapsedTimer warmUp;
    warmUp.start();
    if (!session.tapCard() || !connected() || !session.tapCard() || !idle(warmUp, nullptr)) {
        out << "bench-vpn-toggle: the first connect failed" << Qt::endl;
        return 1;
    }

    QList<qint64> connectTimes;
    QList<qint64> feedbackTimes;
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
        qint64 disconnectingAt = -1;
        clock.restart();
        if (!session.tapCard() || !idle(clock, &disconnectingAt) || disconnectingAt < 0) {
            out << "bench-vpn-toggle: a disconnect failed, or never said \"Disconnecting\"" << Qt::endl;
            return 1;
        }
        disconnectTimes.append(clock.elapsed());
        feedbackTimes.append(disconnectingAt);
        AppSession::pause(500);
    }
    const qint64 connect = median(connectTimes);
    const qint64 feedback = median(feedbackTimes);
    const qint64 shown = median(disconnectTimes);
    out << "tap-to-connected-ms (median of " << runs << "): " << connect << " (goal: keep ~350)" << Qt::endl;
    out << "tap-to-disconnecting-shown-ms (median of " << runs << "): " << feedback
        << " (goal <= 100: " << verdict(feedback, 100) << ")" << Qt::endl;
    out << "tap-to-connect-shown-ms (median of " << runs << "): " << shown << " (goal <= 250: " << verdict(shown, 250)
        << "; \"Disconnecting\" is held for at least " << disconnectSettleMs << " ms)" << Qt::endl;
    return 0;
}
