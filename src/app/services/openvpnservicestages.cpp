// The OpenVPN engine's side of the VPN service: starting it, following the
// stages and traffic it reports, and noticing when it takes over from a
// WireGuard tunnel that went away.
#include "openvpnservice.h"

#include "services/wireguardengine.h"

#include <QDebug>

#include <stdexcept>

namespace Corvane {

QCoro::Task<> OpenVpnService::connect(VpnServer server, QString profile, QString username, QString password)
{
    QPointer<OpenVpnService> self(this);
    // A failed WireGuard attempt leaves the status at connecting with m_fallbackPending set, so
    // that case has to pass this guard; otherwise the fallback to OpenVPN could not start.
    if (status() == VpnConnectionStatus::connecting && !m_fallbackPending)
        co_return; // an attempt is already running
    m_fallbackPending = false;
    stopWgTimer();
    // The protocol decides how onStage and onTraffic treat reports, so it has to be openVpn before
    // the engine starts reporting.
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
    // Starts the grace period in which apply ignores idle. With the default 20000 ms, an idle
    // after 5000 ms is dropped and one after 25000 ms marks the service disconnected. A connecting
    // or connected stage clears this value, and from then on an idle counts at once.
    m_connectStartedAt = now();
    setStatus(VpnConnectionStatus::connecting);

    if (!profile.endsWith(QLatin1Char('\n')))
        profile.append(QLatin1Char('\n'));
    const bool hasCertificate = profile.contains(QLatin1String("<cert>"));
    // The call sits in a lambda so that an exception thrown before a task exists resets the status
    // and reaches the caller of connect, whereas a failure inside the task is caught in
    // startOpenVpn.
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
        qDebug().noquote() << "[VPN] OpenVPN did not start:" << error.what();
        // Another stage or a disconnect may have moved the status on by now, so only an attempt
        // still shown as connecting is reset.
        if (status() == VpnConnectionStatus::connecting)
            markDisconnected();
    }
}

void OpenVpnService::onStage(EngineStage stage)
{
    if (m_disposed)
        return;
    if (protocol() != VpnProtocol::wireGuard) {
        apply(stage);
        return;
    }
    // While the protocol is WireGuard, the OpenVPN engine's idle, disconnecting and failed stages
    // say nothing about the active tunnel and are dropped.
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
    // Other work may have run during the stats call, so the conditions onStage checked are tested
    // again.
    if (m_disposed || m_wireGuardConnecting || protocol() != VpnProtocol::wireGuard)
        co_return;
    // Has to come before apply, which looks up the public address for a connected stage only when
    // the protocol is not WireGuard.
    setProtocol(VpnProtocol::openVpn);
    stopWgTimer();
    co_await apply(stage);
}

void OpenVpnService::onTraffic(std::optional<QString> received, std::optional<QString> sent)
{
    if (protocol() == VpnProtocol::wireGuard)
        return;
    if (status() == VpnConnectionStatus::connected)
        setTraffic(VpnTraffic::fromEngine(received, sent));
    else
        setTraffic(std::nullopt);
}

QCoro::Task<> OpenVpnService::abandonFallback()
{
    if (m_fallbackPending) {
        m_fallbackPending = false;
        markDisconnected();
    }
    co_return;
}

// --- Following the engine's stages ------------------------------------------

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
        if (status() != VpnConnectionStatus::connecting)
            setStatus(VpnConnectionStatus::connecting);
        co_return;
    case EngineStage::connected: {
        m_connectStartedAt.reset();
        // The awaits below can let a disconnect run. If the status went from connecting to
        // disconnecting meanwhile, it no longer equals this snapshot and connected is not set.
        const VpnConnectionStatus before = status();
        const bool wasConnected = before == VpnConnectionStatus::connected;
        if (!wasConnected || !currentServer())
            co_await restoreOrRecordConnection();
        else
            co_await refreshConnectedSince();
        // A disconnect (or anything else) that ran meanwhile has the last word.
        if (!self || m_disposed || status() != before)
            co_return;
        // A repeated connected stage must not start a second address lookup.
        if (!wasConnected) {
            setStatus(VpnConnectionStatus::connected);
            if (protocol() != VpnProtocol::wireGuard)
                updateVpnPublicIp();
        }
        co_return;
    }
    case EngineStage::disconnecting:
        if (status() != VpnConnectionStatus::disconnecting)
            setStatus(VpnConnectionStatus::disconnecting);
        co_return;
    case EngineStage::failed:
        markDisconnected();
        co_return;
    }
}

} // namespace Corvane
