#pragma once

#include "routetable.h"
#include "seed.h"

class TokenStore;
class UserStore;

// Lets a request through to its handler only with a live bearer token,
// and tells the handler whose token it is; answers 401 otherwise.
class BearerGuard
{
public:
    using UserHandler = std::function<QHttpServerResponse(const QHttpServerRequest &, const SeedUser &)>;

    BearerGuard(const TokenStore &tokens, const UserStore &users);

    RouteTable::Handler protect(UserHandler handler) const;

private:
    QHttpServerResponse check(const QHttpServerRequest &request, const UserHandler &handler) const;
    static QString bearerToken(const QHttpServerRequest &request);

    const TokenStore &m_tokens;
    const UserStore &m_users;
};
