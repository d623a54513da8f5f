#include "simulatedtunnelbehaviour.h"

#include <QDebug>
#include <QStringList>

namespace {

constexpr int maximumDelayMs = 600000;

bool readDelay(const QString &text, int *target)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > maximumDelayMs)
        return false;
    *target = value;
    return true;
}

} // namespace

SimulatedTunnelBehaviour SimulatedTunnelBehaviour::parse(const QString &text)
{
    SimulatedTunnelBehaviour behaviour;
    for (const QString &rawWord : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString word = rawWord.trimmed();
        const QString name = word.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = word.section(QLatin1Char('='), 1).trimmed();
        bool known = true;
        if (name == QLatin1String("normal")) {
            behaviour = SimulatedTunnelBehaviour();
        } else if (name == QLatin1String("never-handshake")) {
            behaviour.neverHandshake = true;
        } else if (name == QLatin1String("drop")) {
            behaviour.drop = true;
        } else if (name == QLatin1String("fail-reconnect")) {
            behaviour.drop = true;
            behaviour.failReconnect = true;
        } else if (name == QLatin1String("late-stats")) {
            behaviour.lateStats = true;
        } else if (name == QLatin1String("hang-on-stop")) {
            behaviour.hangOnStop = true;
        } else if (name == QLatin1String("handshakeMs")) {
            int delay = 0;
            known = readDelay(value, &delay);
            if (known)
                behaviour.handshakeMs = delay;
        } else if (name == QLatin1String("dropAfterMs")) {
            known = readDelay(value, &behaviour.dropAfterMs);
        } else if (name == QLatin1String("statsDelayMs")) {
            known = readDelay(value, &behaviour.statsDelayMs);
        } else if (name == QLatin1String("handshakeFailureMs")) {
            known = readDelay(value, &behaviour.handshakeFailureMs);
        } else if (name == QLatin1String("failureReason") && !value.isEmpty()) {
            behaviour.failureReason = value;
        } else {
            known = false;
        }
        if (!known)
            qDebug().noquote() << "[Tunnel] ignoring unknown simulated tunnel setting:" << word.left(80);
    }
    return behaviour;
}
