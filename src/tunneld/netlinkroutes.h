#pragma once

#include <QString>

struct nl_sock;

// A policy rule as the service adds it: either "lookup main
// suppress_prefixlength 0" (suppressPrefixLength set) or "not fwmark M lookup
// T" (invertedMark set), for one address family.
struct PolicyRule
{
    int family = 0; // AF_INET or AF_INET6
    quint32 priority = 0;
    quint32 table = 0;
    quint32 invertedMark = 0;        // 0: no mark match
    bool suppressPrefixLength = false; // suppress routes with a prefix of length 0
};

// The interface, address, route and rule changes of a tunnel, made over
// rtnetlink with libnl (never by running "ip"). Every call answers an error
// text, empty on success; removals treat "already gone" as success.
class NetlinkRoutes
{
public:
    NetlinkRoutes();
    ~NetlinkRoutes();
    NetlinkRoutes(const NetlinkRoutes &) = delete;
    NetlinkRoutes &operator=(const NetlinkRoutes &) = delete;

    bool isOpen() const { return m_socket != nullptr; }

    // 0 when there is no such interface.
    static int interfaceIndex(const QString &name);
    QString bringUp(const QString &interfaceName, int mtu);
    QString addAddress(const QString &interfaceName, const QString &cidr);
    QString addRoute(const QString &interfaceName, quint32 table, const QString &cidr);
    QString deleteRoute(const QString &interfaceName, quint32 table, const QString &cidr);
    QString addRule(const PolicyRule &rule);
    QString deleteRule(const PolicyRule &rule);
    QString deleteInterface(const QString &name);

private:
    QString sendRule(int type, const PolicyRule &rule, int flags);
    QString changeRoute(bool add, const QString &interfaceName, quint32 table, const QString &cidr);

    nl_sock *m_socket = nullptr;
};
