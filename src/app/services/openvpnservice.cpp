#include "openvpnservice.h"

#include "core/async/precisesleep.h"
#include "models/vpnexceptions.h"
#include "services/openvpnstopwait.h"
#include "services/publicaddresslookup.h"
#include "services/tasktimeout.h"
#include "services/wireguardstart.h"
#include "services/vpnsystemcontrol.h"

#include <QCoroFuture>
#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace Corvane {

namespace {

QString describe(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

void logLine(const QString &line)
{
    qDebug().noquote() << line;
}

bool isDown(VpnConnectionStatus status)
{
    return status == VpnConnectionStatus::disconnecting || status == VpnConnectionStatus::disconnected;
}

} // namespace

OpenVpnService::OpenVpnService(std::unique_ptr<VpnEngine> openVpn, std::unique_ptr<WireGuardEngine> wireGuard,
                               std::shared_ptr<VpnSystemControl> control, PreferencesStore *preferences, QUrl ipEchoUrl,
                               std::function<QString()> vpnLabel, VpnServiceTiming timing, QObject *parent)
    : VpnConnectionFields(timing.now, parent)
    , m_openVpn(std::move(openVpn))
    , m_wireGuard(std::move(wireGuard))
    , m_control(std::move(control))
    , m_record(preferences)
    , m_vpnLabel(std::move(vpnLabel))
    , m_timing(std::move(timing))
    , m_addressLookup(std::make_unique<PublicAddressLookup>(std::move(ipEchoUrl), m_timing.ipLookupLimit, this))
{}

OpenVpnService::~OpenVpnService() = default;

std::optional<QString> OpenVpnService::wireGuardUnsupportedReason() const
{
    if (m_wireGuardSupported)
        return std::nullopt;
    return m_wireGuardUnsupportedReason.value_or(QStringLiteral("unknown"));
}

QCoro::Task<> OpenVpnService::waitUntilReady()
{
    return m_ready.wait(m_timing.readyWait);
}

QCoro::Task<> OpenVpnService::initialize()
{
    QPointer<OpenVpnService> self(this);
    try {
        VpnEngine::StageCallback stageCallback = [self](EngineStage stage) {
            if (self)
                self->onStage(stage);
        };
        VpnEngine::TrafficCallback trafficCallback = [self](std::optional<QString> received,
                                                            std::optional<QString> sent) {
            if (self)
                self->onTraffic(std::move(received), std::move(sent));
        };
        const QString label = m_vpnLabel ? m_vpnLabel() : QString();
        co_await m_openVpn->initialize(label, stageCallback, trafficCallback);
        if (!self)
            co_return;
        m_engineReady = true;

        WireGuardEngine::Support support;
        try {
            support = co_await m_wireGuard->isSupported();
        } catch (...) {
            support = {};
        }
        if (!self)
            co_return;
        m_wireGuardSupported = support.supported;
        m_wireGuardUnsupportedReason = support.reason;

        // A tunnel may still be running from before a restart.
        co_await syncFromEngine();
        if (!self)
            co_return;
    } catch (const std::exception &error) {
        logLine(QStringLiteral("[VPN] engine initialisation failed: ") + describe(error));
    }
    if (!self)
        co_return;
    m_ready.open();
    loadPublicIp();
}

// --- Public address ---------------------------------------------------------

QCoro::Task<> OpenVpnService::loadPublicIp()
{
    QPointer<OpenVpnService> self(this);
    const QString cached = m_record.realIp();
    // Through a tunnel the lookup would see the VPN server's address.
    if (status() != VpnConnectionStatus::disconnected) {
        setRealIp(cached);
        co_return;
    }
    std::optional<QString> answer;
    bool failed = false;
    try {
        answer = co_await m_addressLookup->lookup();
    } catch (const std::exception &error) {
        failed = true;
        logLine(QStringLiteral("[VPN] public address lookup failed: ") + describe(error));
    }
    if (!self)
        co_return;
    if (failed) {
        setRealIp(cached.isEmpty() ? unavailableIp : cached);
        co_return;
    }
    if (status() != VpnConnectionStatus::disconnected) {
        setRealIp(cached);
        co_return;
    }
    const QString ip = answer.value_or(QString());
    setRealIp(ip);
    m_record.saveRealIp(ip);
}

QCoro::Task<> OpenVpnService::updateVpnPublicIp()
{
    QPointer<OpenVpnService> self(this);
    const auto connected = [self] {
        return self && !self->m_disposed && self->status() == VpnConnectionStatus::connected;
    };
    QCoro::Task<std::optional<QString>> finding = m_addressLookup->findTunnelAddress(
        realIp(), m_timing.vpnIpFirstDelay, m_timing.vpnIpRetryPause, m_timing.vpnIpTries, connected);
    const std::optional<QString> ip = co_await finding;
    if (!ip || !connected())
        co_return;
    setVpnIpFound(*ip);
    // Dependents re-read the addresses on a repeated `connected`.
    setStatus(VpnConnectionStatus::connected);
}

// --- WireGuard --------------------------------------------------------------

QCoro::Task<IVpnService::WireGuardAttempt> OpenVpnService::connectWireGuard(VpnServer server, WgTunnelConfig config,
                                                                            bool replaceOpenVpn)
{
    QPointer<OpenVpnService> self(this);
    co_await waitUntilReady();
    if (!self)
        co_return {WgConnectOutcome::cancelled, std::nullopt};

    if (!m_wireGuardSupported)
        co_return {WgConnectOutcome::failed, QStringLiteral("unsupported")};
    const bool allowed = replaceOpenVpn
        ? (status() == VpnConnectionStatus::connected && protocol() == VpnProtocol::openVpn)
        : status() != VpnConnectionStatus::connecting;
    if (!allowed)
        co_return {WgConnectOutcome::cancelled, std::nullopt};

    setCurrentServer(server);
    setVpnIpFound(QString());
    setTraffic(std::nullopt);
    setConnectedSince(std::nullopt);
    m_connectStartedAt = now();
    setProtocol(VpnProtocol::wireGuard);
    setWgAddress(config.interfaceIp());
    m_fallbackPending = false;
    m_wireGuardConnecting = true;
    setStatus(VpnConnectionStatus::connecting);

    if (replaceOpenVpn) {
        const OpenVpnStopWait::Timing stopTiming{m_timing.openVpnDownWait, m_timing.openVpnDownPoll,
                                                 m_timing.openVpnDownSettle};
        QCoro::Task<> stopped = OpenVpnStopWait::run(m_openVpn.get(), stopTiming, [self] { return !self.isNull(); });
        co_await stopped;
        if (!self)
            co_return {WgConnectOutcome::cancelled, std::nullopt};
    }
    // Named, not built inside co_await: GCC 12 destroys such temporaries twice.
    const WireGuardStart::Timing startTiming{m_timing.connectLimit, m_timing.handshakeWait, m_timing.handshakePause,
                                             m_timing.statsLimit};
    const std::function<bool()> alive = [self] { return !self.isNull(); };
    const std::function<bool()> wanted = [self] {
        return self && self->status() == VpnConnectionStatus::connecting && !self->m_disposed;
    };
    QCoro::Task<WireGuardStart::Result> starting =
        WireGuardStart::run(m_wireGuard.get(), config, server.name, server.id, startTiming, alive, wanted);
    const WireGuardStart::Result started = co_await starting;
    if (!self || started.abandoned)
        co_return {WgConnectOutcome::cancelled, std::nullopt};
    std::optional<QString> error = started.startError;
    const bool handshake = started.handshake;
    const std::optional<QString> &refusal = started.refusal;

    if (refusal) {
        // The user or the system said no: end quietly, no fallback.
        markDisconnected();
        m_wireGuardConnecting = false;
        co_return {WgConnectOutcome::cancelled, refusal};
    }

    m_wireGuardConnecting = false;
    const bool stillConnecting = status() == VpnConnectionStatus::connecting && !m_disposed;
    if (stillConnecting && handshake) {
        m_record.saveTunnelAddress(wgAddress());
        co_await apply(EngineStage::connected);
        if (!self)
            co_return {WgConnectOutcome::connected, error};
        startWgTimer();
        co_return {WgConnectOutcome::connected, error};
    }

    if (stillConnecting && !error)
        error = started.timeoutReason();
    // Whatever half-started tunnel is left goes down.
    try {
        QCoro::Task<> stopping = m_wireGuard->disconnect();
        co_await withTimeout(std::move(stopping), m_timing.stopLimit);
    } catch (...) {
    }
    if (!self)
        co_return {stillConnecting ? WgConnectOutcome::failed : WgConnectOutcome::cancelled, error};
    // A disconnect during the stop above also ends the attempt.
    if (stillConnecting && status() == VpnConnectionStatus::connecting && !m_disposed) {
        setProtocol(VpnProtocol::openVpn);
        setWgAddress(QString());
        // The status stays `connecting`: the controller falls back or abandons.
        m_fallbackPending = true;
        co_return {WgConnectOutcome::failed, error};
    }
    co_return {WgConnectOutcome::cancelled, error};
}

QCoro::Task<IVpnService::WireGuardKey> OpenVpnService::wireGuardPublicKey()
{
    QPointer<OpenVpnService> self(this);
    co_await waitUntilReady();
    if (!self || !m_wireGuardSupported)
        co_return {};
    try {
        QString key = co_await m_wireGuard->publicKey();
        co_return {std::move(key), std::nullopt};
    } catch (const WgStorageException &error) {
        // The key could not be kept: the connect names the folder.
        logLine(QStringLiteral("[VPN] no WireGuard key: ") + describe(error));
        co_return {std::nullopt, storageFailurePrefix + error.folder()};
    } catch (const std::exception &error) {
        logLine(QStringLiteral("[VPN] no WireGuard key: ") + describe(error));
    }
    co_return {};
}

QCoro::Task<> OpenVpnService::forgetWireGuard()
{
    QPointer<OpenVpnService> self(this);
    co_await waitUntilReady();
    if (!self || !m_wireGuardSupported)
        co_return;
    try {
        co_await m_wireGuard->forget();
    } catch (const std::exception &error) {
        logLine(QStringLiteral("[VPN] WireGuard configuration not removed: ") + describe(error));
    }
}

// --- Disconnect -------------------------------------------------------------

QCoro::Task<> OpenVpnService::disconnect()
{
    QPointer<OpenVpnService> self(this);
    m_connectStartedAt.reset();
    setStatus(VpnConnectionStatus::disconnecting);
    // The pause before `disconnected` counts from here: the engine's stop
    // takes part of it instead of adding to it.
    QElapsedTimer settling;
    settling.start();
    if (protocol() == VpnProtocol::wireGuard) {
        stopWgTimer();
        try {
            co_await m_wireGuard->disconnect();
        } catch (const std::exception &error) {
            logLine(QStringLiteral("[VPN] WireGuard did not stop cleanly: ") + describe(error));
        }
        if (!self)
            co_return;
    }
    const auto settleLeft = m_timing.disconnectSettle - std::chrono::milliseconds(settling.elapsed());
    if (settleLeft > std::chrono::milliseconds::zero()) {
        co_await preciseSleep(settleLeft);
        if (!self)
            co_return;
    }
    markDisconnected();
}

void OpenVpnService::markDisconnected()
{
    m_connectStartedAt.reset();
    setCurrentServer(std::nullopt);
    setConnectedSince(std::nullopt);
    setTraffic(std::nullopt);
    setVpnIpFound(QString());
    stopWgTimer();
    setProtocol(VpnProtocol::openVpn);
    setWgAddress(QString());
    m_fallbackPending = false;
    m_record.clear();
    if (status() != VpnConnectionStatus::disconnected)
        setStatus(VpnConnectionStatus::disconnected);
}

void OpenVpnService::dispose()
{
    m_disposed = true;
    silence();
    stopWgTimer();
}

// --- Keeping the status true to the engines --------------------------------

QCoro::Task<VpnConnectionStatus> OpenVpnService::refreshStatus()
{
    QPointer<OpenVpnService> self(this);
    co_await waitUntilReady();
    if (!self)
        co_return VpnConnectionStatus::disconnected;
    if (m_engineReady) {
        co_await syncFromEngine();
        if (!self)
            co_return VpnConnectionStatus::disconnected;
    }
    const VpnConnectionStatus current = status();
    co_return current;
}

QCoro::Task<> OpenVpnService::syncFromEngine()
{
    QPointer<OpenVpnService> self(this);
    if (status() == VpnConnectionStatus::disconnecting)
        co_return;
    try {
        const bool wireGuardUp = co_await syncWireGuard();
        if (!self || wireGuardUp)
            co_return;
        const std::optional<EngineStage> stage = co_await m_openVpn->stage();
        if (!self || !stage || m_disposed)
            co_return;
        co_await apply(*stage);
    } catch (...) {
    }
}

QCoro::Task<bool> OpenVpnService::syncWireGuard()
{
    QPointer<OpenVpnService> self(this);
    if (!m_wireGuardSupported || m_disposed)
        co_return false;
    if (m_wireGuardConnecting)
        co_return true;
    std::optional<WgStats> stats;
    try {
        stats = co_await m_wireGuard->stats();
    } catch (const std::exception &error) {
        logLine(QStringLiteral("[VPN] WireGuard statistics not read: ") + describe(error));
    }
    if (!self)
        co_return false;
    if (!stats && protocol() == VpnProtocol::wireGuard && !m_fallbackPending && !isDown(status())) {
        // No usable answer this time: our tunnel stays as it is until the
        // host says it is down.
        co_return true;
    }
    try {
        if (!stats || !stats->up) {
            if (protocol() == VpnProtocol::wireGuard && !m_fallbackPending) {
                stopWgTimer();
                setProtocol(VpnProtocol::openVpn);
            }
            co_return false;
        }
        setProtocol(VpnProtocol::wireGuard);
        if (wgAddress().isEmpty())
            setWgAddress(m_record.tunnelAddress());
        co_await applyWgStats(*stats);
        if (!self)
            co_return true;
        startWgTimer();
        co_return true;
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<> OpenVpnService::applyWgStats(WgStats stats)
{
    QPointer<OpenVpnService> self(this);
    const bool fresh = stats.lastHandshake && stats.lastHandshake->msecsTo(now()) < m_timing.staleHandshake.count();
    if (!fresh) {
        // A tunnel whose handshake has gone stale is shown as reconnecting.
        setTraffic(std::nullopt);
        if (status() != VpnConnectionStatus::connecting) {
            m_connectStartedAt.reset();
            setStatus(VpnConnectionStatus::connecting);
        }
        co_return;
    }
    if (status() != VpnConnectionStatus::connected) {
        if (!currentServer() || !connectedSince()) {
            co_await apply(EngineStage::connected);
            if (!self)
                co_return;
        } else {
            // Back from a stale handshake: the connection keeps its start.
            setStatus(VpnConnectionStatus::connected);
        }
    }
    setTraffic(VpnTraffic::fromEngine(QString::number(stats.rx), QString::number(stats.tx)));
}

QCoro::Task<> OpenVpnService::pollWireGuard()
{
    QPointer<OpenVpnService> self(this);
    if (m_polling || m_wireGuardConnecting || m_disposed || protocol() != VpnProtocol::wireGuard || isDown(status()))
        co_return;
    m_polling = true;
    try {
        const std::optional<WgStats> stats = co_await m_wireGuard->stats();
        // A connect attempt that started meanwhile owns the status.
        if (self && stats && protocol() == VpnProtocol::wireGuard && !m_wireGuardConnecting && !isDown(status())) {
            if (stats->up)
                co_await applyWgStats(*stats);
            else
                markDisconnected(); // the tunnel is gone
        }
    } catch (...) {
    }
    if (self)
        m_polling = false;
}

QCoro::Task<> OpenVpnService::restoreOrRecordConnection()
{
    QPointer<OpenVpnService> self(this);
    if (!currentServer()) {
        // The tunnel came up without a connect from this run (a restart).
        setCurrentServer(m_record.server());
        if (const std::optional<QDateTime> stored = m_record.since())
            setConnectedSince(stored);
        co_await refreshConnectedSince();
        if (!self)
            co_return;
        if (!connectedSince())
            setConnectedSince(now());
        co_return;
    }
    const QDateTime started = now();
    setConnectedSince(started);
    m_record.save(*currentServer(), started);
    co_await refreshConnectedSince();
}

QCoro::Task<> OpenVpnService::refreshConnectedSince()
{
    QPointer<OpenVpnService> self(this);
    // The system's own connect time survives restarts of the application.
    if (!m_control || m_control->kind() == VpnControlKind::android)
        co_return;
    std::shared_ptr<VpnSystemControl> control = m_control;
    try {
        const VpnSystemState state = co_await control->readState();
        if (self && state.connectedSince)
            setConnectedSince(state.connectedSince);
    } catch (...) {
    }
}

// --- The poll timer ----------------------------------------------------------

void OpenVpnService::startWgTimer()
{
    if (m_wgTimer || m_disposed)
        return;
    m_wgTimer = new QTimer(this);
    m_wgTimer->setInterval(m_timing.pollInterval);
    QObject::connect(m_wgTimer, &QTimer::timeout, this, [this] { pollWireGuard(); });
    m_wgTimer->start();
}

void OpenVpnService::stopWgTimer()
{
    if (!m_wgTimer)
        return;
    m_wgTimer->stop();
    m_wgTimer->deleteLater();
    m_wgTimer = nullptr;
}

} // namespace Corvane
