#pragma once

#include "authroutes.h"
#include "bearerguard.h"
#include "connectionlimits.h"
#include "contentroutes.h"
#include "result.h"
#include "seed.h"
#include "tokenstore.h"
#include "tunneladdresspool.h"
#include "userstore.h"
#include "vpnroutes.h"

#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QHttpServer;

// The whole backend: the seed's data, the token and address stores, the
// routes, and the HTTP(S) server on 127.0.0.1 that serves them.
class BackendServer
{
public:
    BackendServer(Seed seed, std::chrono::seconds tokenLifetime, const ConnectionLimits &limits = {});
    ~BackendServer();

    // Listens on 127.0.0.1:port (0: a free port); HTTPS when tls is given.
    Result<> listen(quint16 port, const std::optional<QSslConfiguration> &tls);

    // http(s)://127.0.0.1:PORT/api once listening.
    QUrl baseUrl() const;
    const Seed &seed() const { return m_seed; }

private:
    // Declaration order matters: the server, which holds handlers that point
    // into the members above it, goes first when this is destroyed.
    Seed m_seed;
    ConnectionLimits m_limits;
    UserStore m_users;
    TokenStore m_tokens;
    TunnelAddressPool m_addresses;
    BearerGuard m_guard;
    AuthRoutes m_authRoutes;
    VpnRoutes m_vpnRoutes;
    ContentRoutes m_contentRoutes;
    std::unique_ptr<QHttpServer> m_http;
    QUrl m_baseUrl;
};
