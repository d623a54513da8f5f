#include "tunnel.h"

#include "killswitch.h"
#include "resolvedlink.h"
#include "resolverfile.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QThread>

#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <signal.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto wireGuardStartLimit = 10s;
constexpr auto pollStep = 20ms;

const QString validMarkSysctl = QStringLiteral("/proc/sys/net/ipv4/conf/all/src_valid_mark");

int familyOf(const QString &cidr)
{
    return QHostAddress::parseSubnet(cidr).first.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET;
}

// The network of a range ("10.1.2.3/8" -> "10.0.0.0/8"): the kernel takes
// no route whose address has host bits set.
QString networkOf(const QString &cidr)
{
    const auto subnet = QHostAddress::parseSubnet(cidr);
    const QHostAddress address = subnet.first;
    const int length = subnet.second;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 mask = length == 0 ? 0 : ~quint32(0) << (32 - length);
        return QStringLiteral("%1/%2").arg(QHostAddress(address.toIPv4Address() & mask).toString()).arg(length);
    }
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int bit = length; bit < 128; ++bit)
        bytes[bit / 8] &= quint8(~(0x80 >> (bit % 8)));
    return QStringLiteral("%1/%2").arg(QHostAddress(bytes).toString()).arg(length);
}

} // namespace

Tunnel::Tunnel(QString id, TunnelSlot slot, Setup setup, ChangeJournal &journal, const SystemChanges::Tools &tools)
    : m_id(std::move(id))
    , m_slot(std::move(slot))
    , m_setup(std::move(setup))
    , m_journal(journal)
    , m_tools(tools)
    , m_netlink(tools.netlink)
{}

Tunnel::~Tunnel() = default;

Result<> Tunnel::start(const WireGuardProviderConfiguration &settings, bool killSwitch,
                       const std::function<void()> &onceBlocked)
{
    Result<> started = bringUp(settings, killSwitch, onceBlocked);
    if (!started) {
        qWarning().noquote() << "[Tunnel]" << m_slot.interfaceName << "could not start:" << started.error();
        // What is left to undo is in the journal; the start's own failure is what the caller hears.
        (void)stop();
    }
    return started;
}

Result<> Tunnel::bringUp(const WireGuardProviderConfiguration &settings, bool killSwitch,
                         const std::function<void()> &onceBlocked)
{
    const QString name = m_slot.interfaceName;
    // Before anything else, so nothing slips out while the tunnel comes up.
    if (killSwitch) {
        if (const Result<> error = blockOutside(settings); !error)
            return error;
    }
    if (onceBlocked)
        onceBlocked();
    Result<> error = change(SystemChanges::interface(name), [this] { return startWireGuard(); });
    if (!error)
        return error;
    error = UapiClient(name).configure(settings, m_slot.mark);
    if (!error)
        return error;

    QStringList ranges;
    QList<int> families;
    for (const QString &range : settings.allowedIps) {
        const QString network = networkOf(range);
        if (!ranges.contains(network))
            ranges.append(network);
        if (!families.contains(familyOf(range)))
            families.append(familyOf(range));
    }
    // Replies to the tunnel's marked UDP must pass the reverse-path check.
    if (families.contains(AF_INET)) {
        const QString previous = SystemChanges::readSysctl(validMarkSysctl);
        if (previous != QLatin1String("1")) {
            error = change(SystemChanges::sysctl(validMarkSysctl, previous), []() -> Result<> {
                if (!SystemChanges::writeSysctl(validMarkSysctl, QStringLiteral("1")))
                    return Failed(QStringLiteral("cannot set %1").arg(validMarkSysctl));
                return {};
            });
            if (!error)
                return error;
        }
    }

    // Addresses and the MTU belong to the interface and go with it.
    for (const QString &address : settings.addresses) {
        if (error = m_netlink.addAddress(name, address); !error)
            return error;
    }
    if (error = m_netlink.bringUp(name, settings.mtu); !error)
        return error;

    for (const QString &range : std::as_const(ranges)) {
        error = change(SystemChanges::route(name, m_slot.mark, range),
                       [&] { return m_netlink.addRoute(name, m_slot.mark, range); });
        if (!error)
            return error;
    }
    for (const int family : std::as_const(families)) {
        PolicyRule mainFirst{family, m_slot.priority, RT_TABLE_MAIN, 0, true};
        PolicyRule unmarked{family, m_slot.priority + 1, m_slot.mark, m_slot.mark, false};
        for (const PolicyRule &rule : {mainFirst, unmarked}) {
            error = change(SystemChanges::rule(rule), [&] { return m_netlink.addRule(rule); });
            if (!error)
                return error;
        }
    }
    if (!settings.dns.isEmpty()) {
        if (error = pointDns(settings.dns); !error)
            return error;
    }
    qDebug().noquote() << "[Tunnel]" << name << "is up with" << settings.addresses.join(QLatin1Char(',')) << "routing"
                       << ranges.join(QLatin1Char(',')) << "through table" << m_slot.mark;
    return {};
}

Result<> Tunnel::startWireGuard()
{
    if (const Result<> error = m_device.start(m_setup.wireGuardProgram, m_slot.interfaceName); !error)
        return error;
    if (Result<> recorded = m_journal.record(m_id, SystemChanges::process(m_device.pid(), m_slot.interfaceName));
        !recorded)
        return recorded;
    const UapiClient device(m_slot.interfaceName);
    const QDeadlineTimer deadline(wireGuardStartLimit);
    while (!device.isListening()) {
        if (!m_device.isRunning())
            return Failed(QStringLiteral("wireguard-go ended at once"));
        if (deadline.hasExpired())
            return Failed(QStringLiteral("wireguard-go did not open its control socket in time"));
        QThread::msleep(pollStep.count());
    }
    return {};
}

Result<> Tunnel::blockOutside(const WireGuardProviderConfiguration &settings)
{
    const auto carriesIpv6 = [](const QStringList &ranges) {
        return std::any_of(ranges.cbegin(), ranges.cend(),
                           [](const QString &range) { return familyOf(range) == AF_INET6; });
    };
    KillSwitch killSwitch;
    killSwitch.table = KillSwitch::tableFor(m_slot.interfaceName);
    killSwitch.tunnelInterface = m_slot.interfaceName;
    killSwitch.endpointHost = settings.endpointHost;
    killSwitch.endpointPort = quint16(settings.endpointPort);
    killSwitch.mark = m_slot.mark;
    killSwitch.tunnelHasIpv6 = carriesIpv6(settings.addresses) && carriesIpv6(settings.allowedIps);
    return change(SystemChanges::firewallTable(KillSwitch::family, killSwitch.table),
                  [&] { return killSwitch.apply(m_tools.nftables); });
}

Result<> Tunnel::pointDns(const QStringList &servers)
{
    DnsMode mode = m_setup.dns;
    if (mode == DnsMode::Auto)
        mode = ResolvedLink::servesResolverFile(m_tools.resolverFile) && ResolvedLink::isRunning() ? DnsMode::Resolved
                                                                                                   : DnsMode::File;
    if (mode == DnsMode::Resolved) {
        const int index = NetlinkRoutes::interfaceIndex(m_slot.interfaceName);
        return change(SystemChanges::resolvedLink(m_slot.interfaceName, index),
                      [&] { return ResolvedLink::configure(index, servers); });
    }
    if (mode != DnsMode::File)
        return {};
    const auto saved = ResolverFile::save(m_tools.resolverFile);
    if (!saved)
        return Failed(saved.error());
    return change(*saved, [&] { return ResolverFile::write(m_tools.resolverFile, ResolverFile::contents(servers)); });
}

Result<> Tunnel::change(const QJsonObject &record, const std::function<Result<>()> &make)
{
    if (const Result<> error = m_journal.record(m_id, record); !error)
        return error;
    return make();
}

Result<> Tunnel::stop()
{
    m_device.forget(); // ending it now is no loss
    return undoJournalled(m_id, m_journal, m_tools);
}

Result<> Tunnel::stopKeepingBlock()
{
    m_device.forget();
    const QJsonArray changes = m_journal.changes(m_id);
    QJsonArray kept;
    QStringList problems;
    for (qsizetype i = changes.size() - 1; i >= 0; --i) {
        const QJsonObject change = changes.at(i).toObject();
        const QString kind = change.value(QLatin1String("kind")).toString();
        if (kind == QLatin1String("firewallTable") || kind == QLatin1String("owner")) {
            kept.prepend(change);
            continue;
        }
        if (const Result<> error = SystemChanges::undo(change, m_tools); !error)
            problems.append(error.error());
    }
    if (const Result<> error = m_journal.keepOnly(m_id, kept); !error)
        problems.append(error.error());
    return fromProblems(problems);
}

std::optional<UapiStatistics> Tunnel::statistics() const
{
    return UapiClient(m_slot.interfaceName).statistics();
}

bool Tunnel::isRunning() const
{
    return m_device.isRunning();
}

void Tunnel::onDeviceGone(std::function<void()> handler)
{
    m_device.onExit(std::move(handler));
}

bool Tunnel::adopt(qint64 pid)
{
    return SystemChanges::isWireGuardOf(pid, m_slot.interfaceName) && m_device.adopt(pid)
        && UapiClient(m_slot.interfaceName).isListening();
}

Result<> Tunnel::undoJournalled(const QString &id, ChangeJournal &journal, const SystemChanges::Tools &tools)
{
    const QJsonArray changes = journal.changes(id);
    QStringList problems;
    for (qsizetype i = changes.size() - 1; i >= 0; --i) {
        if (const Result<> undone = SystemChanges::undo(changes.at(i).toObject(), tools); !undone)
            problems.append(undone.error());
    }
    if (problems.isEmpty()) {
        if (const Result<> error = journal.forget(id); !error)
            problems.append(error.error());
    }
    return fromProblems(problems);
}
