#pragma once

#include "result.h"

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
    quint32 invertedMark = 0;          // 0: no mark match
    bool suppressPrefixLength = false; // suppress routes with a prefix of length 0
};

// The interface, address, route and rule changes of a tunnel, made over
// rtnetlink with libnl (never by running "ip"). Every call fails with an
// error text; removals treat "already gone" as success.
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
    Result<> bringUp(const QString &interfaceName, int mtu);
    Result<> addAddress(const QString &interfaceName, const QString &cidr);
    Result<> addRoute(const QString &interfaceName, quint32 table, const QString &cidr);
    Result<> deleteRoute(const QString &interfaceName, quint32 table, const QString &cidr);
    Result<> addRule(const PolicyRule &rule);
    Result<> deleteRule(const PolicyRule &rule);
    Result<> deleteInterface(const QString &name);

private:
    Result<> sendRule(int type, const PolicyRule &rule, int flags);
    Result<> changeRoute(bool add, const QString &interfaceName, quint32 table, const QString &cidr);

    nl_sock *m_socket = nullptr;
};
