#pragma once

#include <QHttpServerResponse>

class BearerGuard;
class QHttpServerRequest;
class RouteTable;
class TokenStore;
class UserStore;
struct SeedUser;

// Sign-in, token refresh and the account profile.
class AuthRoutes
{
public:
    AuthRoutes(const UserStore &users, TokenStore &tokens, const BearerGuard &guard);

    void install(RouteTable *table);

private:
    QHttpServerResponse login(const QHttpServerRequest &request);
    QHttpServerResponse refresh(const QHttpServerRequest &request);
    static QHttpServerResponse profile(const SeedUser &user);

    const UserStore &m_users;
    TokenStore &m_tokens;
    const BearerGuard &m_guard;
};
