#include "openvpnservice.h"

#include "core/async/boundedwait.h"
#include "core/platform/preferencesstore.h"
#include "models/vpnexceptions.h"
#include "services/replyowner.h"
#include "services/tasktimeout.h"
#include "services/vpnsystemcontrol.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <stdexcept>

namespace {

QString describe(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

void logLine(const QString &line)
{
    qDebug().noquote() << line;
}

QCoro::Task<> awaitFuture(QFuture<void> future)
{
    co_await future;
}

bool isDown(VpnConnectionStatus status)
{
    return status == VpnConnectionStatus::disconnecting || status == VpnConnectionStatus::disconnected;
}

} // namespace

OpenVpnService::OpenVpnService(std::unique_ptr<VpnEngine> openVpn, std::unique_ptr<WireGuardEngine> wireGuard,
                               std::shared_ptr<VpnSystemControl> control, PreferencesStore *preferences,
                               QUrl ipEchoUrl, std::function<QString()> vpnLabel, VpnServiceTiming timing,
                               QObject *parent)
    : IVpnService(parent)
    , m_openVpn(std::move(openVpn))
    , m_wireGuard(std::move(wireGuard))
    , m_control(std::move(control))
    , m_preferences(preferences)
    , m_ipEchoUrl(std::move(ipEchoUrl))
    , m_vpnLabel(std::move(vpnLabel))
    , m_timing(std::move(timing))
    , m_network(new QNetworkAccessManager(this))
{
    m_readyPromise.start();
    m_ready = m_readyPromise.future();
}

OpenVpnService::~OpenVpnService()
{
    completeReady();
}

// --- Derived values --------------------------------------------------------

std::chrono::milliseconds OpenVpnService::connectionDuration() const
{
    if (!m_connectedSince)
        return std::chrono::milliseconds(0);
    const qint64 elapsed = m_connectedSince->msecsTo(now());
    return std::chrono::milliseconds(std::max<qint64>(0, elapsed));
}

QString OpenVpnService::vpnIp() const
{
    if (m_protocol == VpnProtocol::wireGuard && !m_wgAddress.isEmpty())
        return m_wgAddress;
    return m_vpnIpFound;
}

std::optional<QString> OpenVpnService::wireGuardUnsupportedReason() const
{
    if (m_wireGuardSupported)
        return std::nullopt;
    return m_wireGuard->unsupportedReason().value_or(QStringLiteral("unknown"));
}

QString OpenVpnService::shortError(const QString &text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QString folded = text;
    folded.replace(whiteSpace, QStringLiteral(" "));
    return QStringLiteral("error:") + folded.trimmed().left(60);
}

QDateTime OpenVpnService::now() const
{
    return m_timing.now ? m_timing.now() : QDateTime::currentDateTime();
}

// --- Readiness -------------------------------------------------------------

void OpenVpnService::completeReady()
{
    if (!m_ready.isFinished())
        m_readyPromise.finish();
}

QCoro::Task<> OpenVpnService::waitUntilReady()
{
    if (m_ready.isFinished())
        co_return;
    // Goes on regardless once the limit has passed.
    try {
        co_await withTimeout(awaitFuture(m_ready), m_timing.readyWait);
    } catch (const TaskTimeoutError &) {
    }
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

        bool supported = false;
        try {
            supported = co_await m_wireGuard->isSupported();
        } catch (...) {
            supported = false;
        }
        if (!self)
            co_return;
        m_wireGuardSupported = supported;

        // A tunnel may still be running from before a restart.
        co_await syncFromEngine();
        if (!self)
            co_return;
    } catch (const std::exception &error) {
        logLine(QStringLiteral("[VPN] engine initialisation failed: ") + describe(error));
    }
    if (!self)
        co_return;
    completeReady();
    loadPublicIp();
}

// --- Field setters (each announces its change) ----------------------------

void OpenVpnService::setStatus(VpnConnectionStatus status)
{
    m_status = status;
    // Every status is announced, also a repeated one; nothing after dispose().
    if (!m_disposed)
        Q_EMIT statusChanged(status);
}

void OpenVpnService::setCurrentServer(std::optional<VpnServer> server)
{
    if (m_currentServer == server)
        return;
    m_currentServer = std::move(server);
    Q_EMIT currentServerChanged();
}

void OpenVpnService::setConnectedSince(std::optional<QDateTime> since)
{
    if (m_connectedSince == since)
        return;
    m_connectedSince = std::move(since);
    Q_EMIT connectedSinceChanged();
}

void OpenVpnService::setTraffic(std::optional<VpnTraffic> traffic)
{
    if (m_traffic == traffic)
        return;
    m_traffic = std::move(traffic);
    Q_EMIT trafficChanged();
}

void OpenVpnService::setProtocol(VpnProtocol protocol)
{
    if (m_protocol == protocol)
        return;
    const QString before = vpnIp();
    m_protocol = protocol;
    Q_EMIT protocolChanged();
    if (vpnIp() != before)
        Q_EMIT addressesChanged();
}

void OpenVpnService::setVpnIpFound(const QString &ip)
{
    if (m_vpnIpFound == ip)
        return;
    m_vpnIpFound = ip;
    Q_EMIT addressesChanged();
}

void OpenVpnService::setWgAddress(const QString &address)
{
    if (m_wgAddress == address)
        return;
    m_wgAddress = address;
    Q_EMIT addressesChanged();
}

void OpenVpnService::setRealIp(const QString &ip)
{
    if (m_realIp == ip)
        return;
    m_realIp = ip;
    Q_EMIT addressesChanged();
}

// --- Public address ---------------------------------------------------------

QCoro::Task<> OpenVpnService::loadPublicIp()
{
    QPointer<OpenVpnService> self(this);
    const QString cached = m_preferences ? m_preferences->getString(realIpKey).value_or(QString()) : QString();
    // Through a tunnel the lookup would see the VPN server's address.
    if (m_status != VpnConnectionStatus::disconnected) {
        setRealIp(cached);
        co_return;
    }
    std::optional<QString> answer;
    bool failed = false;
    try {
        answer = co_await lookupPublicIp();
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
    if (m_status != VpnConnectionStatus::disconnected) {
        setRealIp(cached);
        co_return;
    }
    const QString ip = answer.value_or(QString());
    setRealIp(ip);
    if (!ip.isEmpty() && m_preferences)
        m_preferences->setString(realIpKey, ip);
}

QCoro::Task<std::optional<QString>> OpenVpnService::lookupPublicIp()
{
    QPointer<OpenVpnService> self(this);
    QUrl url = m_ipEchoUrl;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");

    const std::chrono::milliseconds limit = m_timing.ipLookupLimit;
    const ReplyOwner owner(m_network->get(request));
    const BoundedWait::Ending ending = co_await BoundedWait::reply(owner.get(), limit);
    QNetworkReply *reply = owner.get();
    if (ending == BoundedWait::Ending::timedOut)
        throw TaskTimeoutError(limit);
    if (!self || !reply || ending == BoundedWait::Ending::gone)
        throw std::runtime_error("public address lookup was dropped");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw std::runtime_error(reply->errorString().toStdString());
    if (status.toInt() != 200)
        co_return std::nullopt;
    const QJsonValue ip = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("ip"));
    if (!ip.isString())
        co_return std::nullopt;
    co_return ip.toString();
}

QCoro::Task<> OpenVpnService::updateVpnPublicIp()
{
    QPointer<OpenVpnService> self(this);
    co_await QCoro::sleepFor(m_timing.vpnIpFirstDelay);
    for (int attempt = 0; attempt < m_timing.vpnIpTries; ++attempt) {
        if (!self || m_disposed || m_status != VpnConnectionStatus::connected)
            co_return;
        if (attempt > 0) {
            co_await QCoro::sleepFor(m_timing.vpnIpRetryPause);
            if (!self || m_disposed || m_status != VpnConnectionStatus::connected)
                co_return;
        }
        std::optional<QString> ip;
        try {
            ip = co_await lookupPublicIp();
        } catch (...) {
            continue;
        }
        if (!self || m_disposed || m_status != VpnConnectionStatus::connected)
            co_return;
        if (!ip || ip->isEmpty() || *ip == m_realIp)
            continue;
        setVpnIpFound(*ip);
        // Dependents re-read the addresses on a repeated `connected`.
        setStatus(VpnConnectionStatus::connected);
        co_return;
    }
}

// --- WireGuard --------------------------------------------------------------

QCoro::Task<WgConnectOutcome> OpenVpnService::connectWireGuard(VpnServer server, WgTunnelConfig config,
                                                              bool replaceOpenVpn)
{
    QPointer<OpenVpnService> self(this);
    co_await waitUntilReady();
    if (!self)
        co_return WgConnectOutcome::cancelled;

    m_lastWireGuardError.reset();
    if (!m_wireGuardSupported) {
        m_lastWireGuardError = QStringLiteral("unsupported");
        co_return WgConnectOutcome::failed;
    }
    const bool allowed = replaceOpenVpn
        ? (m_status == VpnConnectionStatus::connected && m_protocol == VpnProtocol::openVpn)
        : m_status != VpnConnectionStatus::connecting;
    if (!allowed)
        co_return WgConnectOutcome::cancelled;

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

    bool handshake = false;
    std::optional<WgStats> lastStats;
    std::optional<QString> refusal;
    // Kept apart until the service is known to be alive.
    std::optional<QString> startError;
    try {
        if (replaceOpenVpn) {
            co_await waitForOpenVpnDown();
            if (!self)
                co_return WgConnectOutcome::cancelled;
        }
        if (m_status == VpnConnectionStatus::connecting && !m_disposed) {
            QCoro::Task<> starting = m_wireGuard->connect(config, server.name, server.id);
            co_await withTimeout(std::move(starting), m_timing.connectLimit);
            if (!self)
                co_return WgConnectOutcome::cancelled;
        }
        // Poll until the first handshake; a disconnect meanwhile aborts.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < m_timing.handshakeWait.count()) {
            if (m_status != VpnConnectionStatus::connecting || m_disposed)
                break;
            std::optional<WgStats> answer;
            try {
                QCoro::Task<std::optional<WgStats>> asking = m_wireGuard->stats();
                answer = co_await withTimeout(std::move(asking), m_timing.statsLimit);
            } catch (...) {
                answer.reset();
            }
            if (!self)
                co_return WgConnectOutcome::cancelled;
            if (answer)
                lastStats = answer;
            if (answer && answer->up && answer->lastHandshake) {
                handshake = true;
                break;
            }
            co_await QCoro::sleepFor(m_timing.handshakePause);
            if (!self)
                co_return WgConnectOutcome::cancelled;
        }
    } catch (const WgPermissionDeniedException &) {
        refusal = QStringLiteral("permission_denied");
    } catch (const WgApprovalNeededException &) {
        refusal = QStringLiteral("approval_needed");
    } catch (const WgAppLocationException &) {
        refusal = QStringLiteral("app_location");
    } catch (const WgStorageException &error) {
        // No fallback either: another engine would fail on the same folder.
        refusal = storageFailurePrefix + error.folder();
    } catch (const std::exception &error) {
        logLine(QStringLiteral("[VPN] WireGuard could not start: ") + describe(error));
        startError = shortError(describe(error));
    } catch (...) {
        logLine(QStringLiteral("[VPN] WireGuard could not start: unknown error"));
        startError = shortError(QStringLiteral("unknown error"));
    }
    if (!self)
        co_return WgConnectOutcome::cancelled;
    if (startError)
        m_lastWireGuardError = startError;

    if (refusal) {
        // The user or the system said no: end quietly, no fallback.
        m_lastWireGuardError = refusal;
        markDisconnected();
        m_wireGuardConnecting = false;
        co_return WgConnectOutcome::cancelled;
    }

    m_wireGuardConnecting = false;
    const bool stillConnecting = m_status == VpnConnectionStatus::connecting && !m_disposed;
    if (stillConnecting && handshake) {
        if (m_preferences)
            m_preferences->setString(wgAddressKey, m_wgAddress);
        co_await apply(EngineStage::connected);
        if (!self)
            co_return WgConnectOutcome::connected;
        startWgTimer();
        co_return WgConnectOutcome::connected;
    }

    if (stillConnecting && !m_lastWireGuardError) {
        if (!lastStats) {
            m_lastWireGuardError = QStringLiteral("handshake_timeout no-stats");
        } else {
            m_lastWireGuardError = QStringLiteral("handshake_timeout up:%1 tx:%2 rx:%3")
                                       .arg(lastStats->up ? QStringLiteral("true") : QStringLiteral("false"))
                                       .arg(lastStats->tx)
                                       .arg(lastStats->rx);
        }
    }
    // Whatever half-started tunnel is left goes down.
    try {
        QCoro::Task<> stopping = m_wireGuard->disconnect();
        co_await withTimeout(std::move(stopping), m_timing.stopLimit);
    } catch (...) {
    }
    if (!self)
        co_return stillConnecting ? WgConnectOutcome::failed : WgConnectOutcome::cancelled;
    // A disconnect during the stop above also ends the attempt.
    if (stillConnecting && m_status == VpnConnectionStatus::connecting && !m_disposed) {
        setProtocol(VpnProtocol::openVpn);
        setWgAddress(QString());
        // The status stays `connecting`: the controller falls back or abandons.
        m_fallbackPending = true;
        co_return WgConnectOutcome::failed;
    }
    co_return WgConnectOutcome::cancelled;
}

QCoro::Task<> OpenVpnService::waitForOpenVpnDown()
{
    QPointer<OpenVpnService> self(this);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < m_timing.openVpnDownWait.count()) {
        std::optional<EngineStage> stage;
        try {
            stage = co_await m_openVpn->stage();
        } catch (...) {
            break;
        }
        if (!self)
            co_return;
        if (stage == EngineStage::idle || stage == EngineStage::failed)
            break;
        co_await QCoro::sleepFor(m_timing.openVpnDownPoll);
        if (!self)
            co_return;
    }
    co_await QCoro::sleepFor(m_timing.openVpnDownSettle);
}

QCoro::Task<std::optional<QString>> OpenVpnService::wireGuardPublicKey()
{
    QPointer<OpenVpnService> self(this);
    co_await waitUntilReady();
    if (!self || !m_wireGuardSupported)
        co_return std::nullopt;
    try {
        QString key = co_await m_wireGuard->publicKey();
        co_return key;
    } catch (const std::exception &error) {
        logLine(QStringLiteral("[VPN] no WireGuard key: ") + describe(error));
    }
    co_return std::nullopt;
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

// --- OpenVPN ----------------------------------------------------------------

QCoro::Task<> OpenVpnService::connect(VpnServer server, QString profile, QString username, QString password)
{
    QPointer<OpenVpnService> self(this);
    if (m_status == VpnConnectionStatus::connecting && !m_fallbackPending)
        co_return; // an attempt is already running
    m_fallbackPending = false;
    stopWgTimer();
    setProtocol(VpnProtocol::openVpn);
    if (profile.isEmpty())
        throw std::invalid_argument("OpenVPN configuration is required");

    co_await waitUntilReady();
    if (!self)
        co_return;

    setCurrentServer(server);
    setVpnIpFound(QString());
    setTraffic(std::nullopt);
    setConnectedSince(std::nullopt);
    m_connectStartedAt = now();
    setStatus(VpnConnectionStatus::connecting);

    if (!profile.endsWith(QLatin1Char('\n')))
        profile.append(QLatin1Char('\n'));
    const bool hasCertificate = profile.contains(QLatin1String("<cert>"));
    QCoro::Task<> starting = [&]() -> QCoro::Task<> {
        try {
            return m_openVpn->connect(profile, server.name, username, password, hasCertificate);
        } catch (...) {
            // An engine that refuses before it even starts.
            markDisconnected();
            throw;
        }
    }();
    // Not awaited: the engine reports its stages through the callback.
    startOpenVpn(std::move(starting));
}

QCoro::Task<> OpenVpnService::startOpenVpn(QCoro::Task<> starting)
{
    QPointer<OpenVpnService> self(this);
    try {
        co_await starting;
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        logLine(QStringLiteral("[VPN] OpenVPN did not start: ") + describe(error));
        if (m_status == VpnConnectionStatus::connecting)
            markDisconnected();
    }
}

void OpenVpnService::onStage(EngineStage stage)
{
    if (m_disposed)
        return;
    if (m_protocol != VpnProtocol::wireGuard) {
        apply(stage);
        return;
    }
    const bool rising = stage == EngineStage::connecting || stage == EngineStage::connected;
    if (rising && !m_wireGuardConnecting)
        openVpnTookOver(stage);
}

QCoro::Task<> OpenVpnService::openVpnTookOver(EngineStage stage)
{
    QPointer<OpenVpnService> self(this);
    try {
        const std::optional<WgStats> stats = co_await m_wireGuard->stats();
        if (!self || (stats && stats->up))
            co_return;
    } catch (...) {
        co_return;
    }
    if (m_disposed || m_wireGuardConnecting || m_protocol != VpnProtocol::wireGuard)
        co_return;
    setProtocol(VpnProtocol::openVpn);
    stopWgTimer();
    co_await apply(stage);
}

void OpenVpnService::onTraffic(std::optional<QString> received, std::optional<QString> sent)
{
    if (m_protocol == VpnProtocol::wireGuard)
        return;
    if (m_status == VpnConnectionStatus::connected)
        setTraffic(VpnTraffic::fromEngine(received, sent));
    else
        setTraffic(std::nullopt);
}

// --- Disconnect -------------------------------------------------------------

QCoro::Task<> OpenVpnService::disconnect()
{
    QPointer<OpenVpnService> self(this);
    m_connectStartedAt.reset();
    setStatus(VpnConnectionStatus::disconnecting);
    if (m_protocol == VpnProtocol::wireGuard) {
        stopWgTimer();
        try {
            co_await m_wireGuard->disconnect();
        } catch (const std::exception &error) {
            logLine(QStringLiteral("[VPN] WireGuard did not stop cleanly: ") + describe(error));
        }
        if (!self)
            co_return;
    }
    co_await QCoro::sleepFor(m_timing.disconnectSettle);
    if (!self)
        co_return;
    markDisconnected();
}

QCoro::Task<> OpenVpnService::abandonFallback()
{
    if (m_fallbackPending) {
        m_fallbackPending = false;
        markDisconnected();
    }
    co_return;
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
    if (m_preferences) {
        m_preferences->remove(connectedServerKey);
        m_preferences->remove(connectedSinceKey);
        m_preferences->remove(wgAddressKey);
    }
    if (m_status != VpnConnectionStatus::disconnected)
        setStatus(VpnConnectionStatus::disconnected);
}

void OpenVpnService::dispose()
{
    m_disposed = true;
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
    const VpnConnectionStatus status = m_status;
    co_return status;
}

QCoro::Task<> OpenVpnService::syncFromEngine()
{
    QPointer<OpenVpnService> self(this);
    if (m_status == VpnConnectionStatus::disconnecting)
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
    if (!stats && m_protocol == VpnProtocol::wireGuard && !m_fallbackPending && !isDown(m_status)) {
        // No usable answer this time: our tunnel stays as it is until the
        // host says it is down.
        co_return true;
    }
    try {
        if (!stats || !stats->up) {
            if (m_protocol == VpnProtocol::wireGuard && !m_fallbackPending) {
                stopWgTimer();
                setProtocol(VpnProtocol::openVpn);
            }
            co_return false;
        }
        setProtocol(VpnProtocol::wireGuard);
        if (m_wgAddress.isEmpty() && m_preferences)
            setWgAddress(m_preferences->getString(wgAddressKey).value_or(QString()));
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
    const bool fresh = stats.lastHandshake
        && stats.lastHandshake->msecsTo(now()) < m_timing.staleHandshake.count();
    if (!fresh) {
        // A tunnel whose handshake has gone stale is shown as reconnecting.
        setTraffic(std::nullopt);
        if (m_status != VpnConnectionStatus::connecting) {
            m_connectStartedAt.reset();
            setStatus(VpnConnectionStatus::connecting);
        }
        co_return;
    }
    if (m_status != VpnConnectionStatus::connected) {
        if (!m_currentServer || !m_connectedSince) {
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
    if (m_polling || m_wireGuardConnecting || m_disposed || m_protocol != VpnProtocol::wireGuard
        || isDown(m_status))
        co_return;
    m_polling = true;
    try {
        const std::optional<WgStats> stats = co_await m_wireGuard->stats();
        // A connect attempt that started meanwhile owns the status.
        if (self && stats && m_protocol == VpnProtocol::wireGuard && !m_wireGuardConnecting && !isDown(m_status)) {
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

QCoro::Task<> OpenVpnService::apply(EngineStage stage)
{
    QPointer<OpenVpnService> self(this);
    switch (stage) {
    case EngineStage::idle:
        // Engines report `idle` for a moment while a connect gets going.
        if (m_connectStartedAt && m_connectStartedAt->msecsTo(now()) < m_timing.idleGrace.count())
            co_return;
        markDisconnected();
        co_return;
    case EngineStage::connecting:
        m_connectStartedAt.reset();
        if (m_status != VpnConnectionStatus::connecting)
            setStatus(VpnConnectionStatus::connecting);
        co_return;
    case EngineStage::connected: {
        m_connectStartedAt.reset();
        const VpnConnectionStatus before = m_status;
        const bool wasConnected = before == VpnConnectionStatus::connected;
        if (!wasConnected || !m_currentServer)
            co_await restoreOrRecordConnection();
        else
            co_await refreshConnectedSince();
        // A disconnect (or anything else) that ran meanwhile has the last word.
        if (!self || m_disposed || m_status != before)
            co_return;
        if (!wasConnected) {
            setStatus(VpnConnectionStatus::connected);
            if (m_protocol != VpnProtocol::wireGuard)
                updateVpnPublicIp();
        }
        co_return;
    }
    case EngineStage::disconnecting:
        if (m_status != VpnConnectionStatus::disconnecting)
            setStatus(VpnConnectionStatus::disconnecting);
        co_return;
    case EngineStage::failed:
        markDisconnected();
        co_return;
    }
}

QCoro::Task<> OpenVpnService::restoreOrRecordConnection()
{
    QPointer<OpenVpnService> self(this);
    if (!m_currentServer) {
        // The tunnel came up without a connect from this run (a restart).
        std::optional<VpnServer> server = storedServer(connectedServerKey);
        if (!server)
            server = storedServer(lastServerKey);
        setCurrentServer(server);
        if (m_preferences) {
            if (const std::optional<qint64> since = m_preferences->getInt(connectedSinceKey)) {
                const QDateTime stored = QDateTime::fromMSecsSinceEpoch(*since);
                if (stored.isValid())
                    setConnectedSince(stored);
            }
        }
        co_await refreshConnectedSince();
        if (!self)
            co_return;
        if (!m_connectedSince)
            setConnectedSince(now());
        co_return;
    }
    const QDateTime started = now();
    setConnectedSince(started);
    if (m_preferences) {
        const QByteArray json = QJsonDocument(m_currentServer->toJson()).toJson(QJsonDocument::Compact);
        m_preferences->setString(connectedServerKey, QString::fromUtf8(json));
        m_preferences->setInt(connectedSinceKey, started.toMSecsSinceEpoch());
    }
    co_await refreshConnectedSince();
}

QCoro::Task<> OpenVpnService::refreshConnectedSince()
{
    QPointer<OpenVpnService> self(this);
    // The system's own connect time survives restarts of the application.
    if (!m_control || m_control->kind() != VpnControlKind::ios)
        co_return;
    std::shared_ptr<VpnSystemControl> control = m_control;
    try {
        const VpnSystemState state = co_await control->readState();
        if (self && state.connectedSince)
            setConnectedSince(state.connectedSince);
    } catch (...) {
    }
}

std::optional<VpnServer> OpenVpnService::storedServer(const QString &key) const
{
    if (!m_preferences)
        return std::nullopt;
    const std::optional<QString> text = m_preferences->getString(key);
    if (!text || text->isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return VpnServer::fromJson(document.object());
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
