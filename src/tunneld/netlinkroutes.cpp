#include "netlinkroutes.h"

#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/route.h>

#include <linux/fib_rules.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <memory>

namespace {

template<typename T, void (*Free)(T *)>
struct Freer
{
    void operator()(T *object) const
    {
        if (object)
            Free(object);
    }
};

using Address = std::unique_ptr<nl_addr, Freer<nl_addr, nl_addr_put>>;
using Link = std::unique_ptr<rtnl_link, Freer<rtnl_link, rtnl_link_put>>;
using InterfaceAddress = std::unique_ptr<rtnl_addr, Freer<rtnl_addr, rtnl_addr_put>>;
using Route = std::unique_ptr<rtnl_route, Freer<rtnl_route, rtnl_route_put>>;

QString errorText(const char *what, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(nl_geterror(error)));
}

Address parseAddress(const QString &cidr)
{
    nl_addr *parsed = nullptr;
    if (nl_addr_parse(cidr.toLatin1().constData(), AF_UNSPEC, &parsed) < 0)
        return nullptr;
    return Address(parsed);
}

bool isGone(int error)
{
    return error == -NLE_OBJ_NOTFOUND || error == -NLE_NODEV || error == -NLE_NOADDR;
}

} // namespace

NetlinkRoutes::NetlinkRoutes()
{
    m_socket = nl_socket_alloc();
    if (m_socket && nl_connect(m_socket, NETLINK_ROUTE) < 0) {
        nl_socket_free(m_socket);
        m_socket = nullptr;
    }
}

NetlinkRoutes::~NetlinkRoutes()
{
    if (m_socket)
        nl_socket_free(m_socket);
}

int NetlinkRoutes::interfaceIndex(const QString &name)
{
    return int(if_nametoindex(name.toLatin1().constData()));
}

Result<> NetlinkRoutes::bringUp(const QString &interfaceName, int mtu)
{
    rtnl_link *found = nullptr;
    if (const int error = rtnl_link_get_kernel(m_socket, 0, interfaceName.toLatin1().constData(), &found); error < 0)
        return Failed(errorText("finding the interface", error));
    const Link link(found);
    const Link change(rtnl_link_alloc());
    if (mtu > 0)
        rtnl_link_set_mtu(change.get(), unsigned(mtu));
    rtnl_link_set_flags(change.get(), IFF_UP);
    if (const int error = rtnl_link_change(m_socket, link.get(), change.get(), 0); error < 0)
        return Failed(errorText("setting the interface up", error));
    return {};
}

Result<> NetlinkRoutes::addAddress(const QString &interfaceName, const QString &cidr)
{
    const int index = interfaceIndex(interfaceName);
    const Address local = parseAddress(cidr);
    if (!index || !local)
        return Failed(QStringLiteral("adding an address: no interface or not an address"));
    const InterfaceAddress address(rtnl_addr_alloc());
    rtnl_addr_set_ifindex(address.get(), index);
    rtnl_addr_set_local(address.get(), local.get());
    if (const int error = rtnl_addr_add(m_socket, address.get(), 0); error < 0)
        return Failed(errorText("adding an address", error));
    return {};
}

Result<> NetlinkRoutes::addRoute(const QString &interfaceName, quint32 table, const QString &cidr)
{
    return changeRoute(true, interfaceName, table, cidr);
}

Result<> NetlinkRoutes::deleteRoute(const QString &interfaceName, quint32 table, const QString &cidr)
{
    return changeRoute(false, interfaceName, table, cidr);
}

Result<> NetlinkRoutes::changeRoute(bool add, const QString &interfaceName, quint32 table, const QString &cidr)
{
    const int index = interfaceIndex(interfaceName);
    if (!index && add)
        return Failed(QStringLiteral("adding a route: the interface is gone"));
    if (!index)
        return {};
    const Address destination = parseAddress(cidr);
    if (!destination)
        return Failed(QStringLiteral("changing a route: not an address range"));
    const Route route(rtnl_route_alloc());
    rtnl_route_set_family(route.get(), uint8_t(nl_addr_get_family(destination.get())));
    rtnl_route_set_table(route.get(), table);
    rtnl_route_set_dst(route.get(), destination.get());
    rtnl_route_set_scope(route.get(), RT_SCOPE_LINK);
    rtnl_route_set_protocol(route.get(), RTPROT_BOOT);
    rtnl_nexthop *hop = rtnl_route_nh_alloc();
    rtnl_route_nh_set_ifindex(hop, index);
    rtnl_route_add_nexthop(route.get(), hop); // the route owns it now
    if (add) {
        if (const int error = rtnl_route_add(m_socket, route.get(), NLM_F_EXCL); error < 0)
            return Failed(errorText("adding a route", error));
        return {};
    }
    if (const int error = rtnl_route_delete(m_socket, route.get(), 0); error < 0 && !isGone(error))
        return Failed(errorText("removing a route", error));
    return {};
}

Result<> NetlinkRoutes::addRule(const PolicyRule &rule)
{
    return sendRule(RTM_NEWRULE, rule, NLM_F_CREATE | NLM_F_EXCL);
}

Result<> NetlinkRoutes::deleteRule(const PolicyRule &rule)
{
    Result<> deleted = sendRule(RTM_DELRULE, rule, 0);
    if (deleted.error().contains(QLatin1String("not found"), Qt::CaseInsensitive))
        return {};
    return deleted;
}

// libnl's rule object knows neither the inverted match nor
// suppress_prefixlength, so the message is built from its parts.
Result<> NetlinkRoutes::sendRule(int type, const PolicyRule &rule, int flags)
{
    nl_msg *message = nlmsg_alloc_simple(type, flags);
    if (!message)
        return Failed(QStringLiteral("out of memory"));
    fib_rule_hdr header{};
    header.family = uint8_t(rule.family);
    header.action = FR_ACT_TO_TBL;
    header.flags = rule.invertedMark ? FIB_RULE_INVERT : 0;
    const bool built = nlmsg_append(message, &header, sizeof header, NLMSG_ALIGNTO) >= 0
        && nla_put_u32(message, FRA_PRIORITY, rule.priority) >= 0 && nla_put_u32(message, FRA_TABLE, rule.table) >= 0
        && (!rule.invertedMark || nla_put_u32(message, FRA_FWMARK, rule.invertedMark) >= 0)
        && (!rule.suppressPrefixLength || nla_put_u32(message, FRA_SUPPRESS_PREFIXLEN, 0) >= 0);
    if (!built) {
        nlmsg_free(message);
        return Failed(QStringLiteral("building a rule message failed"));
    }
    // Sends, waits for the kernel's answer and frees the message.
    if (const int error = nl_send_sync(m_socket, message); error < 0)
        return Failed(errorText(type == RTM_NEWRULE ? "adding a rule" : "removing a rule", error));
    return {};
}

Result<> NetlinkRoutes::deleteInterface(const QString &name)
{
    if (!interfaceIndex(name))
        return {};
    const Link link(rtnl_link_alloc());
    rtnl_link_set_name(link.get(), name.toLatin1().constData());
    if (const int error = rtnl_link_delete(m_socket, link.get()); error < 0 && !isGone(error))
        return Failed(errorText("removing the interface", error));
    return {};
}
