#include "simulatedtunnelprovider.h"

#include "shareddefaults.h"
#include "tunnelprotocol.h"

#include <QDateTime>
#include <QDebug>
#include <QRandomGenerator>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Setting up the interface comes before the first handshake.
constexpr auto interfaceSetupDelay = 100ms;
constexpr int defaultHandshakeMinMs = 300;
constexpr int defaultHandshakeMaxMs = 800;
constexpr auto stopDelay = 150ms;
constexpr auto restartFailureDelay = 800ms;
// WireGuard renews its session every two minutes and retries an unanswered
// handshake every five seconds.
constexpr auto rekeyInterval = 120s;
constexpr qint64 handshakeRetryMs = 5000;
constexpr qint64 initiationBytes = 148;
constexpr qint64 responseBytes = 92;
constexpr qint64 receivedBytesPerMs = 11;
constexpr qint64 sentBytesPerMs = 3;

const QString failureKey = QStringLiteral("vpnTunnelFailure");

} // namespace

SimulatedTunnelProvider::SimulatedTunnelProvider(WireGuardProviderConfiguration configuration,
                                                 SimulatedTunnelBehaviour behaviour, QString sharedDefaultsDirectory,
                                                 bool startFails, QObject *parent)
    : TunnelProvider(parent)
    , m_configuration(std::move(configuration))
    , m_behaviour(std::move(behaviour))
    , m_sharedDefaultsDirectory(std::move(sharedDefaultsDirectory))
    , m_startFails(startFails)
{
    m_handshakeTimer.setSingleShot(true);
    // Exactly the configured delay: a coarse timer fires a few percent off.
    m_handshakeTimer.setTimerType(Qt::PreciseTimer);
    m_dropTimer.setSingleShot(true);
    m_handshakeFailureTimer.setSingleShot(true);
    m_rekeyTimer.setInterval(rekeyInterval);
    connect(&m_handshakeTimer, &QTimer::timeout, this, &SimulatedTunnelProvider::completeHandshake);
    connect(&m_rekeyTimer, &QTimer::timeout, this, [this] { m_handshakeSeconds = QDateTime::currentSecsSinceEpoch(); });
    connect(&m_dropTimer, &QTimer::timeout, this, &SimulatedTunnelProvider::dropTunnel);
    connect(&m_handshakeFailureTimer, &QTimer::timeout, this, [this] {
        qDebug() << "[Tunnel] no handshake with the peer; reporting a handshake failure";
        writeShared(failureKey, QStringLiteral("handshake"));
    });
}

void SimulatedTunnelProvider::startTunnel(const QVariantMap &options, StartCompletion completion)
{
    Q_UNUSED(options)
    qDebug().noquote() << "[Tunnel] starting the simulated WireGuard tunnel to"
                       << QStringLiteral("%1:%2").arg(m_configuration.endpointHost).arg(m_configuration.endpointPort);
    if (m_startFails) {
        QTimer::singleShot(restartFailureDelay, this, [this, completion] {
            if (m_stopped)
                return;
            qDebug().noquote() << "[Tunnel] the tunnel could not be re-established:" << m_behaviour.failureReason;
            writeShared(failureKey, m_behaviour.failureReason);
            const SharedDefaults defaults(m_sharedDefaultsDirectory, m_configuration.groupIdentifier);
            const QString title = defaults.stringValue(QStringLiteral("vpnFailureNoticeTitle"));
            const QString body = defaults.stringValue(QStringLiteral("vpnFailureNoticeBody"));
            if (!body.isEmpty())
                qDebug().noquote() << "[Tunnel] showing the reconnect notice:" << title << "-" << body;
            completion(SystemError::vpn(SystemError::ConnectionFailed,
                                        QStringLiteral("The tunnel could not reach the WireGuard peer.")));
        });
        return;
    }
    m_sinceStart.start();
    // Counted from the start itself, not from the interface: a delay left
    // over after the setup would come out up to a millisecond late.
    if (!m_behaviour.neverHandshake)
        m_handshakeTimer.start(handshakeDelayMs());
    QTimer::singleShot(interfaceSetupDelay, this, [this, completion] {
        if (m_stopped)
            return;
        m_running = true;
        writeShared(QStringLiteral("connectionUpdate"), QDateTime::currentMSecsSinceEpoch());
        if (m_behaviour.neverHandshake)
            m_handshakeFailureTimer.start(std::max<qint64>(0, m_behaviour.handshakeFailureMs - m_sinceStart.elapsed()));
        else if (m_handshakeDue)
            completeHandshake();
        completion(std::nullopt);
    });
}

void SimulatedTunnelProvider::stopTunnel(StopCompletion completion)
{
    m_stopped = true;
    m_running = false;
    m_handshakeTimer.stop();
    m_rekeyTimer.stop();
    m_dropTimer.stop();
    m_handshakeFailureTimer.stop();
    if (m_behaviour.hangOnStop) {
        qDebug() << "[Tunnel] the simulated tunnel does not stop (hang-on-stop)";
        return;
    }
    QTimer::singleShot(stopDelay, this, [this, completion] {
        writeShared(QStringLiteral("connectionUpdate"), QDateTime::currentMSecsSinceEpoch());
        qDebug() << "[Tunnel] the simulated WireGuard tunnel stopped";
        completion();
    });
}

void SimulatedTunnelProvider::handleAppMessage(const QByteArray &message, VpnConnection::ResponseHandler handler)
{
    if (message != TunnelProtocol::ProviderMessage::stats) {
        handler(std::nullopt);
        return;
    }
    if (m_behaviour.lateStats) {
        // Counted at the time of the answer, as a slow provider would.
        QTimer::singleShot(m_behaviour.statsDelayMs, this, [this, handler] { handler(statistics()); });
        return;
    }
    handler(statistics());
}

void SimulatedTunnelProvider::completeHandshake()
{
    if (m_stopped)
        return;
    if (!m_running) {
        // A handshake shorter than the interface's setup waits for it.
        m_handshakeDue = true;
        return;
    }
    m_handshakeDue = false;
    m_sinceHandshake.start();
    m_handshakeSeconds = QDateTime::currentSecsSinceEpoch();
    m_rekeyTimer.start();
    qDebug() << "[Tunnel] handshake with the peer completed after" << m_sinceStart.elapsed() << "ms";
    writeShared(QStringLiteral("connected_on"), QDateTime::currentMSecsSinceEpoch());
    removeShared(failureKey);
    if (m_behaviour.drop)
        m_dropTimer.start(m_behaviour.dropAfterMs);
}

void SimulatedTunnelProvider::dropTunnel()
{
    if (!m_running)
        return;
    m_running = false;
    m_rekeyTimer.stop();
    qDebug() << "[Tunnel] the simulated tunnel lost its peer (drop)";
    Q_EMIT dropped();
    Q_EMIT tunnelCancelled(SystemError::vpn(SystemError::ConnectionFailed,
                                            QStringLiteral("The connection to the WireGuard peer was lost.")));
}

QByteArray SimulatedTunnelProvider::statistics() const
{
    qint64 rx = 0;
    qint64 tx = 0;
    if (m_sinceHandshake.isValid()) {
        const qint64 up = m_sinceHandshake.elapsed();
        rx = responseBytes + up * receivedBytesPerMs;
        tx = initiationBytes + up * sentBytesPerMs;
    } else if (m_sinceStart.isValid()) {
        tx = initiationBytes * (1 + m_sinceStart.elapsed() / handshakeRetryMs);
    }
    return TunnelProtocol::ProviderMessage::statsAnswer(rx, tx, m_handshakeSeconds);
}

void SimulatedTunnelProvider::writeShared(const QString &key, const QVariant &value)
{
    SharedDefaults(m_sharedDefaultsDirectory, m_configuration.groupIdentifier).setValue(key, value);
}

void SimulatedTunnelProvider::removeShared(const QString &key)
{
    SharedDefaults(m_sharedDefaultsDirectory, m_configuration.groupIdentifier).remove(key);
}

int SimulatedTunnelProvider::handshakeDelayMs() const
{
    if (m_behaviour.handshakeMs)
        return *m_behaviour.handshakeMs;
    return QRandomGenerator::global()->bounded(defaultHandshakeMinMs, defaultHandshakeMaxMs + 1);
}
