#include "backendserver.h"

#include "guardedserver.h"
#include "routetable.h"

#include <QHttpServer>
#include <QSslServer>
#include <QTcpServer>

BackendServer::BackendServer(Seed seed, std::chrono::seconds tokenLifetime, const ConnectionLimits &limits)
    : m_seed(std::move(seed))
    , m_limits(limits)
    , m_users(m_seed.users)
    , m_tokens(tokenLifetime)
    , m_addresses(m_seed.wireGuard.subnet)
    , m_guard(m_tokens, m_users)
    , m_authRoutes(m_users, m_tokens, m_guard)
    , m_vpnRoutes(m_seed, m_addresses, m_guard)
    , m_contentRoutes(m_seed, m_guard)
{}

BackendServer::~BackendServer() = default;

Result<> BackendServer::listen(quint16 port, const std::optional<QSslConfiguration> &tls)
{
    if (m_http)
        return Failed(QStringLiteral("already listening"));
    auto http = std::make_unique<QHttpServer>();
    RouteTable routes;
    m_authRoutes.install(&routes);
    m_vpnRoutes.install(&routes);
    m_contentRoutes.install(&routes);
    if (!routes.install(http.get()))
        return Failed(QStringLiteral("could not register the routes"));

    std::unique_ptr<QTcpServer> tcp;
    if (tls) {
        auto ssl = std::make_unique<GuardedServer<QSslServer>>(m_limits);
        ssl->setSslConfiguration(*tls);
        tcp = std::move(ssl);
    } else {
        tcp = std::make_unique<GuardedServer<QTcpServer>>(m_limits);
    }
    // Loopback only: this server is for the demo and the tests.
    if (!tcp->listen(QHostAddress::LocalHost, port))
        return Failed(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(tcp->errorString()));
    const quint16 boundPort = tcp->serverPort();
    http->bind(tcp.release()); // takes ownership
    m_http = std::move(http);

    m_baseUrl.setScheme(tls ? QStringLiteral("https") : QStringLiteral("http"));
    m_baseUrl.setHost(QStringLiteral("127.0.0.1"));
    m_baseUrl.setPort(boundPort);
    m_baseUrl.setPath(RouteTable::Prefix);
    return {};
}

QUrl BackendServer::baseUrl() const
{
    return m_baseUrl;
}
