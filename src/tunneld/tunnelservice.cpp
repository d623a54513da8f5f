#include "tunnelservice.h"

#include "tunnelprotocol.h"
#include "uapiclient.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QFile>

#include <chrono>

namespace {

namespace Key = TunnelProtocol::Key;
namespace Error = TunnelProtocol::Error;
namespace Event = TunnelProtocol::Event;
// Short enough that a client hears of a handshake well before it would
// notice it on its own; the device answers a "get" in well under a
// millisecond.
constexpr std::chrono::milliseconds handshakeLook{10};
// Past this a start has failed anyway; the client's own polling remains.
constexpr qint64 handshakeWatchMs = 30000;

QString statsText(const UapiStatistics &counters)
{
    return QString::fromLatin1(TunnelProtocol::ProviderMessage::statsAnswer(counters.rxBytes, counters.txBytes,
                                                                            counters.lastHandshakeSeconds));
}

QJsonObject success(QJsonObject fields = {})
{
    fields.insert(Key::ok, true);
    return fields;
}

} // namespace

TunnelService::TunnelService(Options options)
    : m_options(std::move(options))
    , m_journal(m_options.journalPath)
    , m_tools{m_netlink, m_nftables, m_options.resolverFile}
{
    m_holdLimit.setSingleShot(true);
    QObject::connect(&m_holdLimit, &QTimer::timeout, [this] { releaseHeld(); });
    m_handshakeWatch.setInterval(handshakeLook);
    m_handshakeWatch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_handshakeWatch, &QTimer::timeout, [this] { watchHandshakes(); });
}

TunnelService::~TunnelService() = default;

QJsonObject TunnelService::refusal(const QString &code, const QString &message)
{
    return {{Key::ok, false}, {Key::error, code}, {Key::message, message}};
}

Result<> TunnelService::restore(bool adoptRunning)
{
    if (!m_netlink.isOpen())
        return Failed(QStringLiteral("rtnetlink is not available"));
    m_journal.load();
    QStringList problems;
    for (const QString &id : m_journal.tunnels()) {
        if (adoptRunning && adopt(id))
            continue;
        qDebug().noquote() << "[Tunnel] undoing what a former run left of tunnel" << id;
        if (const Result<> error = Tunnel::undoJournalled(id, m_journal, m_tools); !error)
            problems.append(error.error());
    }
    return fromProblems(problems);
}

QJsonObject TunnelService::handle(const TunnelRequest &request, const Caller &caller)
{
    switch (request.method) {
    case TunnelRequest::Method::Hello:
        return success({{Key::service, TunnelProtocol::serviceName}, {Key::version, TunnelProtocol::version}});
    case TunnelRequest::Method::List:
        return list(caller);
    case TunnelRequest::Method::Start:
        return start(request, caller);
    default:
        break;
    }
    // Somebody else's tunnel is, to this caller, no tunnel at all.
    if (!visible(request.tunnel, caller)) {
        TunnelRequest unknown = request;
        unknown.tunnel.clear();
        if (request.method == TunnelRequest::Method::Stop)
            return success(); // stopping is idempotent
        return request.method == TunnelRequest::Method::Statistics ? statistics({}) : providerMessage(unknown);
    }
    switch (request.method) {
    case TunnelRequest::Method::Stop:
        return stop(request.tunnel, request.holdKillSwitchMs);
    case TunnelRequest::Method::Statistics:
        return statistics(request.tunnel);
    case TunnelRequest::Method::ProviderMessage:
        return providerMessage(request);
    default:
        break;
    }
    return refusal(Error::unknownMethod, QStringLiteral("unknown method"));
}

TunnelService::Running *TunnelService::visible(const QString &id, const Caller &caller)
{
    const auto it = m_tunnels.find(id);
    if (it == m_tunnels.end() || (caller.uid != 0 && caller.uid != it->second.owner))
        return nullptr;
    if (caller.uid == it->second.owner)
        it->second.connection = caller.connection;
    return &it->second;
}

QJsonObject TunnelService::start(const TunnelRequest &request, const Caller &caller)
{
    // One tunnel at a time: two would fight over the routes, the resolver
    // file and each other's kill switch.
    if (m_tunnels.count(request.tunnel))
        return refusal(Error::tunnelExists, QStringLiteral("a tunnel with this name is running"));
    QString replaced;
    for (const auto &[id, running] : m_tunnels) {
        if (running.owner != caller.uid)
            return refusal(Error::busy, QStringLiteral("another user's tunnel is running"));
        replaced = id;
    }
    const auto slot = freeSlot();
    if (!slot)
        return refusal(Error::noFreeSlot, QStringLiteral("too many tunnels are running"));
    auto tunnel = std::make_unique<Tunnel>(
        request.tunnel, *slot, Tunnel::Setup{m_options.wireGuardProgram, m_options.dns}, m_journal, m_tools);
    qDebug().noquote() << "[Tunnel] starting" << slot->interfaceName << "for tunnel" << request.tunnel << "of uid"
                       << caller.uid << (request.killSwitch ? "with the kill switch" : "")
                       << (replaced.isEmpty() ? QString() : QStringLiteral("in place of ") + replaced);
    Running running{nullptr,
                    caller.uid,
                    caller.connection,
                    QDateTime::currentMSecsSinceEpoch(),
                    request.settings.fingerprint(),
                    request.killSwitch,
                    false};
    if (const Result<> recorded = m_journal.record(
            request.tunnel, SystemChanges::owner(caller.uid, running.sinceMs, running.fingerprint, running.killSwitch));
        !recorded)
        return refusal(Error::startFailed, recorded.error());
    // The old tunnel goes once the new kill switch holds, so nothing leaks
    // between them, and before the new one saves what the old one changed.
    const Result<> started = tunnel->start(request.settings, request.killSwitch, [this, &replaced] {
        if (!replaced.isEmpty())
            stop(replaced);
    });
    if (!started)
        return refusal(Error::startFailed, started.error());
    const QString id = request.tunnel;
    tunnel->onDeviceGone([this, id] { deviceGone(id); });
    running.tunnel = std::move(tunnel);
    m_tunnels.insert_or_assign(request.tunnel, std::move(running));
    m_handshakeWatch.start();
    // A tunnel that asked for the kill switch is never up without it.
    return success({{Key::interface, slot->interfaceName}, {Key::killSwitch, request.killSwitch}});
}

QJsonObject TunnelService::stop(const QString &id, int holdKillSwitchMs)
{
    auto it = m_tunnels.find(id);
    if (it == m_tunnels.end())
        return success(); // stopping is idempotent
    Running &running = it->second;
    if (holdKillSwitchMs > 0 && running.killSwitch && !running.held) {
        const Result<> stopped = running.tunnel->stopKeepingBlock();
        running.held = true;
        running.dropped = true;
        m_holdLimit.start(holdKillSwitchMs);
        qDebug().noquote() << "[Tunnel] stopped tunnel" << id << "but for its kill switch, which stays"
                           << holdKillSwitchMs << "ms for a start that follows";
        if (!stopped)
            return refusal(Error::stopIncomplete, stopped.error());
        return success();
    }
    const Result<> stopped = it->second.tunnel->stop();
    m_tunnels.erase(it);
    qDebug().noquote() << "[Tunnel] stopped tunnel" << id;
    if (!stopped) {
        qWarning().noquote() << "[Tunnel] some changes of tunnel" << id << "could not be undone:" << stopped.error();
        return refusal(Error::stopIncomplete, stopped.error());
    }
    return success();
}

QJsonObject TunnelService::list(const Caller &caller) const
{
    QJsonArray tunnels;
    for (const auto &[id, running] : m_tunnels) {
        if (caller.uid != 0 && caller.uid != running.owner)
            continue;
        tunnels.append(QJsonObject{{Key::tunnel, id},
                                   {Key::interface, running.tunnel->slot().interfaceName},
                                   {Key::uid, qint64(running.owner)},
                                   {Key::since, running.sinceMs},
                                   {Key::fingerprint, QString::fromLatin1(running.fingerprint)},
                                   {Key::killSwitch, running.killSwitch},
                                   {Key::up, !running.dropped && running.tunnel->isRunning()}});
    }
    return success({{Key::tunnels, tunnels}});
}

void TunnelService::releaseHeld()
{
    QStringList held;
    for (const auto &[id, running] : m_tunnels) {
        if (running.held)
            held.append(id);
    }
    for (const QString &id : std::as_const(held)) {
        qDebug().noquote() << "[Tunnel] no start followed the stop of tunnel" << id << "; its kill switch goes";
        stop(id);
    }
}

void TunnelService::deviceGone(const QString &id)
{
    const auto it = m_tunnels.find(id);
    if (it == m_tunnels.end() || it->second.dropped)
        return;
    Running &running = it->second;
    running.dropped = true;
    qWarning().noquote() << "[Tunnel] wireguard-go of tunnel" << id << "ended on its own;"
                         << (running.killSwitch ? "the kill switch stays until it is stopped or replaced"
                                                : "the tunnel is down");
    if (m_notify && running.connection)
        m_notify(running.connection, {{Key::event, Event::dropped}, {Key::tunnel, id}});
    // Without a kill switch there is nothing left to guard, and its DNS
    // servers would answer no lookup.
    if (!running.killSwitch)
        stop(id);
}

QJsonObject TunnelService::statistics(const QString &id) const
{
    const auto it = m_tunnels.find(id);
    if (it == m_tunnels.end())
        return success({{Key::up, false}, {Key::rx, 0}, {Key::tx, 0}, {Key::handshake, 0}});
    const auto counters = it->second.tunnel->statistics();
    if (!counters)
        return refusal(Error::noAnswer, QStringLiteral("the WireGuard device did not answer"));
    return success({{Key::up, it->second.tunnel->isRunning()},
                    {Key::rx, counters->rxBytes},
                    {Key::tx, counters->txBytes},
                    {Key::handshake, counters->lastHandshakeSeconds}});
}

// The answers a tunnel extension gives to the application's messages.
QJsonObject TunnelService::providerMessage(const TunnelRequest &request) const
{
    if (request.message != TunnelProtocol::ProviderMessage::stats)
        return success({{Key::reply, QJsonValue::Null}});
    const auto it = m_tunnels.find(request.tunnel);
    const auto counters = it == m_tunnels.end() ? std::nullopt : it->second.tunnel->statistics();
    if (!counters)
        return success({{Key::reply, QJsonValue::Null}});
    return success({{Key::reply, statsText(*counters)}});
}

void TunnelService::watchHandshakes()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    bool waiting = false;
    for (auto &[id, running] : m_tunnels) {
        if (running.handshakeTold || running.dropped)
            continue;
        if (now - running.sinceMs > handshakeWatchMs) {
            running.handshakeTold = true;
            continue;
        }
        const auto counters = running.tunnel->statistics();
        if (!counters || counters->lastHandshakeSeconds <= 0) {
            waiting = true;
            continue;
        }
        running.handshakeTold = true;
        qDebug().noquote() << "[Tunnel] first handshake of tunnel" << id;
        if (m_notify && running.connection)
            m_notify(running.connection,
                     {{Key::event, Event::handshake}, {Key::tunnel, id}, {Key::stats, statsText(*counters)}});
    }
    if (!waiting)
        m_handshakeWatch.stop();
}

void TunnelService::connectionClosed(quintptr connection)
{
    for (auto &[id, running] : m_tunnels) {
        if (running.connection != connection)
            continue;
        running.connection = 0;
        qDebug().noquote() << "[Tunnel] the client of tunnel" << id << "went away; the tunnel keeps running";
    }
}

bool TunnelService::adopt(const QString &id)
{
    QJsonObject owner;
    QJsonObject process;
    for (const QJsonValue &value : m_journal.changes(id)) {
        const QJsonObject change = value.toObject();
        const QString kind = change.value(QLatin1String("kind")).toString();
        if (kind == QLatin1String("owner"))
            owner = change;
        else if (kind == QLatin1String("process"))
            process = change;
    }
    const QString interfaceName = process.value(QLatin1String("interface")).toString();
    bool numbered = false;
    const int index = interfaceName.mid(m_options.interfacePrefix.size()).toInt(&numbered);
    if (owner.isEmpty() || !interfaceName.startsWith(m_options.interfacePrefix) || !numbered || index < 0
        || index >= m_options.maximumTunnels || !m_tunnels.empty())
        return false;
    const TunnelSlot slot = TunnelSlot::number(m_options.interfacePrefix, index);
    auto tunnel = std::make_unique<Tunnel>(id, slot, Tunnel::Setup{m_options.wireGuardProgram, m_options.dns},
                                           m_journal, m_tools);
    if (!tunnel->adopt(process.value(QLatin1String("pid")).toInteger()))
        return false;
    tunnel->onDeviceGone([this, id] { deviceGone(id); });
    Running running{std::move(tunnel),
                    uid_t(owner.value(QLatin1String("uid")).toInteger()),
                    0,
                    owner.value(QLatin1String("since")).toInteger(),
                    owner.value(QLatin1String("fingerprint")).toString().toLatin1(),
                    owner.value(QLatin1String("killSwitch")).toBool(),
                    false,
                    false,
                    true};
    qDebug().noquote() << "[Tunnel] took over tunnel" << id << "of uid" << running.owner << "on" << slot.interfaceName
                       << "from a former run";
    m_tunnels.insert_or_assign(id, std::move(running));
    return true;
}

std::optional<TunnelSlot> TunnelService::freeSlot() const
{
    for (int index = 0; index < m_options.maximumTunnels; ++index) {
        const TunnelSlot slot = TunnelSlot::number(m_options.interfacePrefix, index);
        const bool taken = std::any_of(m_tunnels.cbegin(), m_tunnels.cend(),
                                       [&](const auto &entry) { return entry.second.tunnel->slot().index == index; });
        // The device's socket folder is shared by every network namespace.
        if (!taken && !NetlinkRoutes::interfaceIndex(slot.interfaceName)
            && !QFile::exists(UapiClient::socketPath(slot.interfaceName)))
            return slot;
    }
    return std::nullopt;
}
