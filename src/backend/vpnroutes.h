#pragma once

#include <QHttpServerResponse>
#include <QString>

class BearerGuard;
class JsonBody;
class RouteTable;
class Seed;
class TunnelAddressPool;
struct SeedServer;
struct SeedUser;

// The server catalogue, the geo-IP answer and the VPN sessions
// (WireGuard per device key, OpenVPN profiles).
class VpnRoutes
{
public:
    VpnRoutes(const Seed &seed, TunnelAddressPool &addresses, const BearerGuard &guard);

    void install(RouteTable *table);

private:
    QHttpServerResponse wireGuardConnect(const JsonBody &body, const SeedUser &user);
    QHttpServerResponse wireGuardDisconnect(const JsonBody &body) const;
    QHttpServerResponse openVpnConnect(const JsonBody &body, const SeedUser &user) const;

    // Finds the server a body's "server_id" names; *error is set when it cannot be used.
    const SeedServer *serverFor(const JsonBody &body, QString *error) const;
    // Why the account may not open a tunnel; empty when it may.
    static QString accountRefusal(const SeedUser &user);

    const Seed &m_seed;
    TunnelAddressPool &m_addresses;
    const BearerGuard &m_guard;
};
