#include "servicetunnelproviderfactory.h"

#include "servicetunnelprovider.h"
#include "tunnelprotocol.h"
#include "tunnelserviceclient.h"
#include "wireguardproviderconfiguration.h"

#include <QDebug>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonArray>

#include <unistd.h>

namespace Key = TunnelProtocol::Key;

namespace {

// Stopping ends a process and undoes routes; the service answers well within.
constexpr std::chrono::milliseconds stopLimit{5000};

} // namespace

ServiceTunnelProviderFactory::ServiceTunnelProviderFactory(QString providerBundleIdentifier, QString socketPath,
                                                           QString sharedDefaultsDirectory)
    : m_providerBundleIdentifier(std::move(providerBundleIdentifier))
    , m_socketPath(std::move(socketPath))
    , m_sharedDefaultsDirectory(std::move(sharedDefaultsDirectory))
    , m_unclaimed(listRunning(m_socketPath).value_or(QList<Running>()))
{}

bool ServiceTunnelProviderFactory::canRun(const QString &providerBundleIdentifier) const
{
    return providerBundleIdentifier == m_providerBundleIdentifier;
}

TunnelProviderFactory::Created ServiceTunnelProviderFactory::createProvider(const TunnelProviderProtocol &protocol)
{
    const Checked checked = checkedConfiguration(protocol);
    if (!checked.configuration)
        return {nullptr, checked.error};
    // A new start replaces a held tunnel at the service: nothing to release.
    m_held.clear();
    return {makeProvider(*checked.configuration), std::nullopt};
}

std::unique_ptr<ServiceTunnelProvider> ServiceTunnelProviderFactory::makeProvider(
    const WireGuardProviderConfiguration &configuration)
{
    auto provider = std::make_unique<ServiceTunnelProvider>(configuration, m_socketPath, m_sharedDefaultsDirectory);
    // The factory outlives every provider (the preferences delete them first).
    provider->setHeldHandler([this](const QString &name) { m_held = name; });
    return provider;
}

std::optional<TunnelProviderFactory::Adopted> ServiceTunnelProviderFactory::adoptRunning(
    const TunnelProviderProtocol &protocol)
{
    if (m_unclaimed.isEmpty())
        return std::nullopt;
    const Checked checked = checkedConfiguration(protocol);
    if (!checked.configuration)
        return std::nullopt;
    WireGuardProviderConfiguration configuration = *checked.configuration;
    // The service was given the address the name stood for.
    if (QHostAddress(configuration.endpointHost).isNull()) {
        const QHostInfo info = QHostInfo::fromName(configuration.endpointHost);
        if (info.addresses().isEmpty())
            return std::nullopt;
        configuration.endpointHost = info.addresses().constFirst().toString();
    }
    const QByteArray fingerprint = configuration.fingerprint();
    for (qsizetype i = 0; i < m_unclaimed.size(); ++i) {
        const Running running = m_unclaimed.at(i);
        if (running.fingerprint != fingerprint)
            continue;
        m_unclaimed.removeAt(i);
        auto provider = makeProvider(configuration);
        provider->adopt(running.name, running.killSwitch);
        return Adopted{std::move(provider), running.since};
    }
    return std::nullopt;
}

void ServiceTunnelProviderFactory::endUnclaimed()
{
    for (const Running &running : std::as_const(m_unclaimed)) {
        qDebug().noquote() << "[Tunnel] stopping the tunnel" << running.name
                           << "that a former run left and no configuration takes over";
        stop(m_socketPath, running.name);
    }
    m_unclaimed.clear();
}

void ServiceTunnelProviderFactory::releaseHeld()
{
    if (m_held.isEmpty())
        return;
    qDebug().noquote() << "[Tunnel] lifting the kill switch of the dropped tunnel" << m_held;
    stop(m_socketPath, std::exchange(m_held, {}));
}

std::optional<int> ServiceTunnelProviderFactory::stopAllOf(const QString &socketPath)
{
    const auto tunnels = listRunning(socketPath);
    if (!tunnels)
        return std::nullopt;
    int stopped = 0;
    for (const Running &running : *tunnels)
        stopped += stop(socketPath, running.name) ? 1 : 0;
    return stopped;
}

std::optional<QList<ServiceTunnelProviderFactory::Running>> ServiceTunnelProviderFactory::listRunning(
    const QString &socketPath)
{
    const auto listed = TunnelServiceClient::ask(socketPath, {{Key::method, TunnelProtocol::Method::list}},
                                                 TunnelServiceClient::defaultLimit);
    if (!listed || !listed->value(Key::ok).toBool())
        return std::nullopt;
    QList<Running> tunnels;
    for (const QJsonValue &entry : listed->value(Key::tunnels).toArray()) {
        const QJsonObject tunnel = entry.toObject();
        // Root sees every user's tunnels; only our own are ours to take.
        if (tunnel.value(Key::uid).toInteger(-1) != qint64(::getuid()))
            continue;
        tunnels.append({tunnel.value(Key::tunnel).toString(), tunnel.value(Key::fingerprint).toString().toLatin1(),
                        QDateTime::fromMSecsSinceEpoch(tunnel.value(Key::since).toInteger(), Qt::UTC),
                        tunnel.value(Key::killSwitch).toBool()});
        // A dropped tunnel is not adopted: it is ended, or replaced by a start.
        if (!tunnel.value(Key::up).toBool())
            tunnels.last().fingerprint.clear();
    }
    return tunnels;
}

bool ServiceTunnelProviderFactory::stop(const QString &socketPath, const QString &name)
{
    const auto reply = TunnelServiceClient::ask(
        socketPath, {{Key::method, TunnelProtocol::Method::stop}, {Key::tunnel, name}}, stopLimit);
    if (!reply || !reply->value(Key::ok).toBool()) {
        qDebug().noquote() << "[Tunnel] the tunnel service did not stop" << name << ":"
                           << (reply ? reply->value(Key::message).toString().left(300) : QStringLiteral("no answer"));
        return false;
    }
    return true;
}
