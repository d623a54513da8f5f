#include "tunnelservice.h"

#include "uapiclient.h"

#include <QDebug>
#include <QFile>

namespace {

const QByteArray statsMessage = QByteArrayLiteral("WG_STATS");

QJsonObject success(QJsonObject fields = {})
{
    fields.insert(QStringLiteral("ok"), true);
    return fields;
}

} // namespace

TunnelService::TunnelService(Options options)
    : m_options(std::move(options))
    , m_journal(m_options.journalPath)
    , m_tools{m_netlink, m_nftables, m_options.resolverFile}
{
}

TunnelService::~TunnelService()
{
    stopAll();
}

QJsonObject TunnelService::refusal(const QString &code, const QString &message)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}, {QStringLiteral("message"), message}};
}

QString TunnelService::restore()
{
    if (!m_netlink.isOpen())
        return QStringLiteral("rtnetlink is not available");
    m_journal.load();
    QStringList problems;
    for (const QString &id : m_journal.tunnels()) {
        qDebug().noquote() << "[Tunnel] undoing what a former run left of tunnel" << id;
        if (const QString error = Tunnel::undoJournalled(id, m_journal, m_tools); !error.isEmpty())
            problems.append(error);
    }
    return problems.join(QStringLiteral("; "));
}

QJsonObject TunnelService::handle(const TunnelRequest &request, quintptr connection)
{
    switch (request.method) {
    case TunnelRequest::Method::Hello:
        return success({{QStringLiteral("service"), QStringLiteral("corvane-tunneld")}, {QStringLiteral("version"), 1}});
    case TunnelRequest::Method::Start:
        return start(request, connection);
    case TunnelRequest::Method::Stop:
        return stop(request.tunnel);
    case TunnelRequest::Method::Statistics:
        return statistics(request.tunnel);
    case TunnelRequest::Method::ProviderMessage:
        return providerMessage(request);
    }
    return refusal(QStringLiteral("unknown_method"), QStringLiteral("unknown method"));
}

QJsonObject TunnelService::start(const TunnelRequest &request, quintptr connection)
{
    if (m_tunnels.count(request.tunnel))
        return refusal(QStringLiteral("tunnel_exists"), QStringLiteral("a tunnel with this name is running"));
    const auto slot = freeSlot();
    if (!slot)
        return refusal(QStringLiteral("no_free_slot"), QStringLiteral("too many tunnels are running"));
    auto tunnel = std::make_unique<Tunnel>(request.tunnel, *slot, Tunnel::Setup{m_options.wireGuardProgram, m_options.dns},
                                           m_journal, m_tools);
    qDebug().noquote() << "[Tunnel] starting" << slot->interfaceName << "for tunnel" << request.tunnel
                       << (request.killSwitch ? "with the kill switch" : "");
    if (const QString error = tunnel->start(request.settings, request.killSwitch); !error.isEmpty())
        return refusal(QStringLiteral("start_failed"), error);
    m_tunnels.emplace(request.tunnel, Running{std::move(tunnel), connection});
    // A tunnel that asked for the kill switch is never up without it.
    return success({{QStringLiteral("interface"), slot->interfaceName}, {QStringLiteral("killSwitch"), request.killSwitch}});
}

QJsonObject TunnelService::stop(const QString &id)
{
    auto it = m_tunnels.find(id);
    if (it == m_tunnels.end())
        return success(); // stopping is idempotent
    const QString error = it->second.tunnel->stop();
    m_tunnels.erase(it);
    qDebug().noquote() << "[Tunnel] stopped tunnel" << id;
    if (!error.isEmpty()) {
        qWarning().noquote() << "[Tunnel] some changes of tunnel" << id << "could not be undone:" << error;
        return refusal(QStringLiteral("stop_incomplete"), error);
    }
    return success();
}

QJsonObject TunnelService::statistics(const QString &id) const
{
    const auto it = m_tunnels.find(id);
    if (it == m_tunnels.end())
        return success({{QStringLiteral("up"), false}, {QStringLiteral("rx"), 0}, {QStringLiteral("tx"), 0},
                        {QStringLiteral("handshake"), 0}});
    const auto counters = it->second.tunnel->statistics();
    if (!counters)
        return refusal(QStringLiteral("no_answer"), QStringLiteral("the WireGuard device did not answer"));
    return success({{QStringLiteral("up"), it->second.tunnel->isRunning()},
                    {QStringLiteral("rx"), counters->rxBytes},
                    {QStringLiteral("tx"), counters->txBytes},
                    {QStringLiteral("handshake"), counters->lastHandshakeSeconds}});
}

// The answers a tunnel extension gives to the application's messages.
QJsonObject TunnelService::providerMessage(const TunnelRequest &request) const
{
    if (request.message != statsMessage)
        return success({{QStringLiteral("reply"), QJsonValue::Null}});
    const auto it = m_tunnels.find(request.tunnel);
    const auto counters = it == m_tunnels.end() ? std::nullopt : it->second.tunnel->statistics();
    if (!counters)
        return success({{QStringLiteral("reply"), QJsonValue::Null}});
    return success({{QStringLiteral("reply"), QStringLiteral("%1,%2,%3")
                                                  .arg(counters->rxBytes)
                                                  .arg(counters->txBytes)
                                                  .arg(counters->lastHandshakeSeconds)}});
}

void TunnelService::connectionClosed(quintptr connection)
{
    QStringList owned;
    for (const auto &[id, running] : m_tunnels) {
        if (running.connection == connection)
            owned.append(id);
    }
    for (const QString &id : std::as_const(owned)) {
        qDebug().noquote() << "[Tunnel] the client of tunnel" << id << "went away; stopping it";
        stop(id);
    }
}

void TunnelService::stopAll()
{
    while (!m_tunnels.empty())
        stop(m_tunnels.begin()->first);
}

std::optional<TunnelSlot> TunnelService::freeSlot() const
{
    for (int index = 0; index < m_options.maximumTunnels; ++index) {
        const TunnelSlot slot = TunnelSlot::number(m_options.interfacePrefix, index);
        const bool taken = std::any_of(m_tunnels.cbegin(), m_tunnels.cend(), [&](const auto &entry) {
            return entry.second.tunnel->slot().index == index;
        });
        // The device's socket folder is shared by every network namespace.
        if (!taken && !NetlinkRoutes::interfaceIndex(slot.interfaceName)
            && !QFile::exists(UapiClient::socketPath(slot.interfaceName)))
            return slot;
    }
    return std::nullopt;
}
