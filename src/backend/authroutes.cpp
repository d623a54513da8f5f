#include "authroutes.h"

#include "apireply.h"
#include "bearerguard.h"
#include "jsonbody.h"
#include "routetable.h"
#include "tokenstore.h"
#include "userstore.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>
#include <QJsonObject>

namespace {

QJsonValue isoOrNull(const QDateTime &when)
{
    return when.isValid() ? QJsonValue(when.toUTC().toString(Qt::ISODate)) : QJsonValue();
}

} // namespace

AuthRoutes::AuthRoutes(const UserStore &users, TokenStore &tokens, const BearerGuard &guard)
    : m_users(users)
    , m_tokens(tokens)
    , m_guard(guard)
{}

AuthRoutes::~AuthRoutes()
{
    m_hashing.waitForDone();
}

void AuthRoutes::install(RouteTable *table)
{
    using Method = RouteTable::Method;
    table->addAsync(Method::Post, QStringLiteral("/auth/login"),
                    [this](const QHttpServerRequest &request) { return login(request); });
    table->add(Method::Post, QStringLiteral("/auth/refresh"),
               [this](const QHttpServerRequest &request) { return refresh(request); });
    table->add(Method::Get, QStringLiteral("/user/profile"),
               m_guard.protect([](const QHttpServerRequest &, const SeedUser &user) { return profile(user); }));
}

QFuture<QHttpServerResponse> AuthRoutes::login(const QHttpServerRequest &request)
{
    const JsonBody body = JsonBody::read(request);
    if (!body.isValid())
        return QtFuture::makeReadyFuture(body.errorReply());
    const QJsonValue username = body.value(QStringLiteral("username"));
    const QJsonValue password = body.value(QStringLiteral("password"));
    if (!username.isString() || !password.isString() || username.toString().isEmpty() || password.toString().isEmpty())
        return QtFuture::makeReadyFuture(ApiReply::error(
            ApiReply::Status::BadRequest, QStringLiteral("\"username\" and \"password\" are required.")));
    // The user store is not changed after start and the token store locks:
    // the whole sign-in runs on a worker.
    return QtConcurrent::run(
        &m_hashing, [users = &m_users, tokens = &m_tokens, name = username.toString(), secret = password.toString()] {
            // Suspended and expired accounts may sign in; the client shows their state.
            const SeedUser *user = users->authenticate(name, secret);
            if (!user)
                return ApiReply::error(ApiReply::Status::Unauthorized, QStringLiteral("Invalid username or password"));
            const TokenPair issued = tokens->issue(user->username);
            qDebug().noquote() << "[AUTH] signed in" << user->username;
            return QHttpServerResponse(QJsonObject{
                {QStringLiteral("token"), issued.accessToken},
                {QStringLiteral("refresh_token"), issued.refreshToken},
                {QStringLiteral("expires_in"), issued.expiresIn},
            });
        });
}

QHttpServerResponse AuthRoutes::refresh(const QHttpServerRequest &request)
{
    const JsonBody body = JsonBody::read(request);
    if (!body.isValid())
        return body.errorReply();
    const QJsonValue refreshToken = body.value(QStringLiteral("refreshToken"));
    if (!refreshToken.isString() || refreshToken.toString().isEmpty())
        return ApiReply::error(ApiReply::Status::BadRequest, QStringLiteral("\"refreshToken\" is required."));
    QString username;
    const auto tokens = m_tokens.rotate(refreshToken.toString(), &username);
    if (!tokens || !m_users.find(username))
        return ApiReply::error(ApiReply::Status::Unauthorized, QStringLiteral("Invalid or expired refresh token."));
    return QHttpServerResponse(QJsonObject{
        {QStringLiteral("token"), tokens->accessToken},
        {QStringLiteral("refreshToken"), tokens->refreshToken},
        {QStringLiteral("expires_in"), tokens->expiresIn},
    });
}

QHttpServerResponse AuthRoutes::profile(const SeedUser &user)
{
    return QHttpServerResponse(QJsonObject{
        {QStringLiteral("id"), user.id},
        {QStringLiteral("username"), user.username},
        {QStringLiteral("status"), UserStore::effectiveStatus(user, QDateTime::currentDateTimeUtc())},
        {QStringLiteral("expires_at"), isoOrNull(user.expiresAt)},
        {QStringLiteral("created_at"), isoOrNull(user.createdAt)},
    });
}
