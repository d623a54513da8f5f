#include "killswitch.h"

#include "nftables.h"

#include <QHostAddress>
#include <QJsonObject>

namespace {

QJsonObject tableObject(const QString &name)
{
    return {{QStringLiteral("family"), KillSwitch::family}, {QStringLiteral("name"), name}};
}

QJsonObject command(const char *verb, const char *kind, const QJsonObject &object)
{
    return {{QString::fromLatin1(verb), QJsonObject{{QString::fromLatin1(kind), object}}}};
}

QJsonObject match(const QJsonObject &left, const QJsonValue &right)
{
    return {{QStringLiteral("match"),
             QJsonObject{{QStringLiteral("op"), QStringLiteral("==")},
                         {QStringLiteral("left"), left},
                         {QStringLiteral("right"), right}}}};
}

QJsonObject meta(const char *key)
{
    return {{QStringLiteral("meta"), QJsonObject{{QStringLiteral("key"), QString::fromLatin1(key)}}}};
}

QJsonObject payload(const char *protocol, const char *field)
{
    return {{QStringLiteral("payload"),
             QJsonObject{{QStringLiteral("protocol"), QString::fromLatin1(protocol)},
                         {QStringLiteral("field"), QString::fromLatin1(field)}}}};
}

QJsonObject set(const QStringList &items)
{
    return {{QStringLiteral("set"), QJsonArray::fromStringList(items)}};
}

QJsonObject prefix(const char *address, int length)
{
    return {{QStringLiteral("prefix"),
             QJsonObject{{QStringLiteral("addr"), QString::fromLatin1(address)}, {QStringLiteral("len"), length}}}};
}

// DHCP servers that answered on a link: where a lease is renewed by unicast.
const QString dhcpServers = QStringLiteral("dhcp-servers");
constexpr int dhcpServersKept = 64;
constexpr int dhcpServerKeptSeconds = 7 * 24 * 3600; // longer than the leases renewed in it

const QJsonObject accept{{QStringLiteral("accept"), QJsonValue::Null}};
const QJsonObject drop{{QStringLiteral("drop"), QJsonValue::Null}};
const QJsonObject counter{
    {QStringLiteral("counter"), QJsonObject{{QStringLiteral("packets"), 0}, {QStringLiteral("bytes"), 0}}}};

} // namespace

QString KillSwitch::tableFor(const QString &interfaceName)
{
    return interfaceName + QStringLiteral("-killswitch");
}

QJsonArray KillSwitch::commands() const
{
    QJsonArray batch;
    // "add" then "delete" then "add": replaces a table of ours that a former
    // apply left, and fails on nothing, all inside this one transaction.
    batch.append(command("add", "table", tableObject(table)));
    batch.append(command("delete", "table", tableObject(table)));
    batch.append(command("add", "table", tableObject(table)));

    const auto chain = [&](const char *name, const char *hook) {
        batch.append(command("add", "chain",
                             {{QStringLiteral("family"), family},
                              {QStringLiteral("table"), table},
                              {QStringLiteral("name"), QString::fromLatin1(name)},
                              {QStringLiteral("type"), QStringLiteral("filter")},
                              {QStringLiteral("hook"), QString::fromLatin1(hook)},
                              {QStringLiteral("prio"), 0},
                              {QStringLiteral("policy"), QStringLiteral("drop")}}));
    };
    const auto rule = [&](const char *chainName, QJsonArray expressions) {
        batch.append(command("add", "rule",
                             {{QStringLiteral("family"), family},
                              {QStringLiteral("table"), table},
                              {QStringLiteral("chain"), QString::fromLatin1(chainName)},
                              {QStringLiteral("expr"), expressions}}));
    };
    const auto udp = [](const char *family, int source, int destination, QJsonArray then) {
        QJsonArray expressions{match(meta("nfproto"), QString::fromLatin1(family)),
                               match(meta("l4proto"), QStringLiteral("udp")), match(payload("udp", "sport"), source),
                               match(payload("udp", "dport"), destination)};
        for (const QJsonValue &each : then)
            expressions.append(each);
        return expressions;
    };
    batch.append(command("add", "set",
                         {{QStringLiteral("family"), family},
                          {QStringLiteral("table"), table},
                          {QStringLiteral("name"), dhcpServers},
                          {QStringLiteral("type"), QStringLiteral("ipv4_addr")},
                          {QStringLiteral("flags"), QJsonArray{QStringLiteral("timeout")}},
                          {QStringLiteral("timeout"), dhcpServerKeptSeconds},
                          {QStringLiteral("size"), dhcpServersKept}}));
    const QString dhcpServersSet = QLatin1Char('@') + dhcpServers;
    const bool endpointIsIpv6 = QHostAddress(endpointHost).protocol() == QAbstractSocket::IPv6Protocol;
    const char *endpointFamily = endpointIsIpv6 ? "ip6" : "ip";

    chain("output", "output");
    rule("output", {match(meta("oifname"), QStringLiteral("lo")), accept});
    // The tunnel's own encrypted UDP, marked by the device, to its endpoint.
    rule("output",
         {match(meta("mark"), qint64(mark)), match(payload(endpointFamily, "daddr"), endpointHost),
          match(meta("l4proto"), QStringLiteral("udp")), match(payload("udp", "dport"), int(endpointPort)), accept});
    // DHCP only where DHCP goes: a broadcast, or a server that answered; DHCPv6
    // to its multicast group or a link-local server.
    rule("output", udp("ipv4", 68, 67, {match(payload("ip", "daddr"), QStringLiteral("255.255.255.255")), accept}));
    rule("output", udp("ipv4", 68, 67, {match(payload("ip", "daddr"), dhcpServersSet), accept}));
    rule("output", udp("ipv6", 546, 547, {match(payload("ip6", "daddr"), QStringLiteral("ff02::1:2")), accept}));
    rule("output", udp("ipv6", 546, 547, {match(payload("ip6", "daddr"), prefix("fe80::", 10)), accept}));
    rule("output",
         {match(payload("icmpv6", "type"),
                set({QStringLiteral("nd-router-solicit"), QStringLiteral("nd-neighbor-solicit"),
                     QStringLiteral("nd-neighbor-advert")})),
          accept});
    if (!tunnelHasIpv6)
        rule("output", {match(meta("nfproto"), QStringLiteral("ipv6")), counter, drop});
    rule("output", {match(meta("oifname"), tunnelInterface), accept});
    rule("output", {counter, drop});

    chain("input", "input");
    rule("input", {match(meta("iifname"), QStringLiteral("lo")), accept});
    rule("input",
         {match(payload(endpointFamily, "saddr"), endpointHost), match(meta("l4proto"), QStringLiteral("udp")),
          match(payload("udp", "sport"), int(endpointPort)), accept});
    // A full set must not cost the answer itself: learning is a rule of its own.
    rule("input",
         udp("ipv4", 67, 68,
             {QJsonObject{{QStringLiteral("set"),
                           QJsonObject{{QStringLiteral("op"), QStringLiteral("update")},
                                       {QStringLiteral("elem"), payload("ip", "saddr")},
                                       {QStringLiteral("set"), dhcpServersSet}}}}}));
    rule("input", udp("ipv4", 67, 68, {accept}));
    rule("input", udp("ipv6", 547, 546, {match(payload("ip6", "saddr"), prefix("fe80::", 10)), accept}));
    rule("input",
         {match(payload("icmpv6", "type"),
                set({QStringLiteral("nd-router-advert"), QStringLiteral("nd-neighbor-solicit"),
                     QStringLiteral("nd-neighbor-advert"), QStringLiteral("nd-redirect")})),
          accept});
    if (!tunnelHasIpv6)
        rule("input", {match(meta("nfproto"), QStringLiteral("ipv6")), drop});
    rule("input", {match(meta("iifname"), tunnelInterface), accept});
    rule("input", {counter, drop});

    // Traffic routed through this machine (containers, virtual machines) may
    // leave through the tunnel only.
    chain("forward", "forward");
    if (!tunnelHasIpv6)
        rule("forward", {match(meta("nfproto"), QStringLiteral("ipv6")), drop});
    rule("forward", {match(meta("oifname"), tunnelInterface), accept});
    rule("forward", {match(meta("iifname"), tunnelInterface), accept});
    return batch;
}

Result<> KillSwitch::apply(Nftables &nftables) const
{
    return nftables.run(commands());
}

Result<> KillSwitch::remove(Nftables &nftables, const QString &table)
{
    // "add" first so that deleting a table that is already gone succeeds.
    return nftables.run({command("add", "table", tableObject(table)), command("delete", "table", tableObject(table))});
}
