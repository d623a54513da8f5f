#pragma once

#include <QFuture>
#include <QHttpServerResponse>
#include <QThreadPool>

class BearerGuard;
class QHttpServerRequest;
class RouteTable;
class TokenStore;
class UserStore;
struct SeedUser;

// Sign-in, token refresh and the account profile. Passwords are checked on
// worker threads (a hash costs a good part of a second by design), so a burst
// of sign-ins never holds up other requests.
class AuthRoutes
{
public:
    AuthRoutes(const UserStore &users, TokenStore &tokens, const BearerGuard &guard);
    // Waits for password checks still running: they read the user store.
    ~AuthRoutes();

    void install(RouteTable *table);

private:
    QFuture<QHttpServerResponse> login(const QHttpServerRequest &request);
    QHttpServerResponse refresh(const QHttpServerRequest &request);
    static QHttpServerResponse profile(const SeedUser &user);

    const UserStore &m_users;
    TokenStore &m_tokens;
    const BearerGuard &m_guard;
    QThreadPool m_hashing;
};
