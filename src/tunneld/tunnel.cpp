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
{
}

Tunnel::~Tunnel() = default;

QString Tunnel::start(const WireGuardProviderConfiguration &settings, bool killSwitch,
                      const std::function<void()> &onceBlocked)
{
    const QString error = bringUp(settings, killSwitch, onceBlocked);
    if (!error.isEmpty()) {
        qWarning().noquote() << "[Tunnel]" << m_slot.interfaceName << "could not start:" << error;
        stop();
    }
    return error;
}

QString Tunnel::bringUp(const WireGuardProviderConfiguration &settings, bool killSwitch,
                        const std::function<void()> &onceBlocked)
{
    const QString name = m_slot.interfaceName;
    // Before anything else, so nothing slips out while the tunnel comes up.
    if (killSwitch) {
        if (const QString error = blockOutside(settings); !error.isEmpty())
            return error;
    }
    if (onceBlocked)
        onceBlocked();
    QString error = change(SystemChanges::interface(name), [this] { return startWireGuard(); });
    if (!error.isEmpty())
        return error;
    error = UapiClient(name).configure(settings, m_slot.mark);
    if (!error.isEmpty())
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
            error = change(SystemChanges::sysctl(validMarkSysctl, previous), [] {
                return SystemChanges::writeSysctl(validMarkSysctl, QStringLiteral("1"))
                    ? QString()
                    : QStringLiteral("cannot set %1").arg(validMarkSysctl);
            });
            if (!error.isEmpty())
                return error;
        }
    }

    // Addresses and the MTU belong to the interface and go with it.
    for (const QString &address : settings.addresses) {
        if (error = m_netlink.addAddress(name, address); !error.isEmpty())
            return error;
    }
    if (error = m_netlink.bringUp(name, settings.mtu); !error.isEmpty())
        return error;

    for (const QString &range : std::as_const(ranges)) {
        error = change(SystemChanges::route(name, m_slot.mark, range),
                       [&] { return m_netlink.addRoute(name, m_slot.mark, range); });
        if (!error.isEmpty())
            return error;
    }
    for (const int family : std::as_const(families)) {
        PolicyRule mainFirst{family, m_slot.priority, RT_TABLE_MAIN, 0, true};
        PolicyRule unmarked{family, m_slot.priority + 1, m_slot.mark, m_slot.mark, false};
        for (const PolicyRule &rule : {mainFirst, unmarked}) {
            error = change(SystemChanges::rule(rule), [&] { return m_netlink.addRule(rule); });
            if (!error.isEmpty())
                return error;
        }
    }
    if (!settings.dns.isEmpty()) {
        if (error = pointDns(settings.dns); !error.isEmpty())
            return error;
    }
    qDebug().noquote() << "[Tunnel]" << name << "is up with" << settings.addresses.join(QLatin1Char(','))
                       << "routing" << ranges.join(QLatin1Char(',')) << "through table" << m_slot.mark;
    return {};
}

QString Tunnel::startWireGuard()
{
    if (const QString error = m_device.start(m_setup.wireGuardProgram, m_slot.interfaceName); !error.isEmpty())
        return error;
    const QString error = m_journal.record(m_id, SystemChanges::process(m_device.pid(), m_slot.interfaceName));
    if (!error.isEmpty())
        return error;
    const UapiClient device(m_slot.interfaceName);
    const QDeadlineTimer deadline(wireGuardStartLimit);
    while (!device.isListening()) {
        if (!m_device.isRunning())
            return QStringLiteral("wireguard-go ended at once");
        if (deadline.hasExpired())
            return QStringLiteral("wireguard-go did not open its control socket in time");
        QThread::msleep(pollStep.count());
    }
    return {};
}

QString Tunnel::blockOutside(const WireGuardProviderConfiguration &settings)
{
    const auto carriesIpv6 = [](const QStringList &ranges) {
        return std::any_of(ranges.cbegin(), ranges.cend(), [](const QString &range) { return familyOf(range) == AF_INET6; });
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

QString Tunnel::pointDns(const QStringList &servers)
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
        return saved.error();
    return change(*saved, [&] { return ResolverFile::write(m_tools.resolverFile, ResolverFile::contents(servers)); });
}

QString Tunnel::change(const QJsonObject &record, const std::function<QString()> &make)
{
    if (const QString error = m_journal.record(m_id, record); !error.isEmpty())
        return error;
    return make();
}

QString Tunnel::stop()
{
    m_device.forget(); // ending it now is no loss
    return undoJournalled(m_id, m_journal, m_tools);
}

QString Tunnel::stopKeepingBlock()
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
        if (const QString error = SystemChanges::undo(change, m_tools); !error.isEmpty())
            problems.append(error);
    }
    if (const QString error = m_journal.keepOnly(m_id, kept); !error.isEmpty())
        problems.append(error);
    return problems.join(QStringLiteral("; "));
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

QString Tunnel::undoJournalled(const QString &id, ChangeJournal &journal, const SystemChanges::Tools &tools)
{
    const QJsonArray changes = journal.changes(id);
    QStringList problems;
    for (qsizetype i = changes.size() - 1; i >= 0; --i) {
        const QString error = SystemChanges::undo(changes.at(i).toObject(), tools);
        if (!error.isEmpty())
            problems.append(error);
    }
    if (problems.isEmpty()) {
        if (const QString error = journal.forget(id); !error.isEmpty())
            problems.append(error);
    }
    return problems.join(QStringLiteral("; "));
}
