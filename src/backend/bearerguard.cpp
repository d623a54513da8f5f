#include "bearerguard.h"

#include "apireply.h"
#include "tokenstore.h"
#include "userstore.h"

BearerGuard::BearerGuard(const TokenStore &tokens, const UserStore &users)
    : m_tokens(tokens)
    , m_users(users)
{}

RouteTable::Handler BearerGuard::protect(UserHandler handler) const
{
    return [this, handler = std::move(handler)](const QHttpServerRequest &request) { return check(request, handler); };
}

QHttpServerResponse BearerGuard::check(const QHttpServerRequest &request, const UserHandler &handler) const
{
    const QString token = bearerToken(request);
    if (token.isEmpty())
        return ApiReply::error(ApiReply::Status::Unauthorized, QStringLiteral("Missing bearer token."));
    const auto owner = m_tokens.ownerOfAccessToken(token);
    const SeedUser *user = owner ? m_users.find(*owner) : nullptr;
    if (!user)
        return ApiReply::error(ApiReply::Status::Unauthorized, QStringLiteral("Invalid or expired token."));
    return handler(request, *user);
}

QString BearerGuard::bearerToken(const QHttpServerRequest &request)
{
    static constexpr QByteArrayView Scheme("bearer ");
    for (const auto &[name, value] : request.headers()) {
        if (name.compare("authorization", Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray trimmed = value.trimmed();
        if (trimmed.size() <= Scheme.size() || trimmed.first(Scheme.size()).compare(Scheme, Qt::CaseInsensitive) != 0)
            return {};
        return QString::fromLatin1(trimmed.mid(Scheme.size()).trimmed());
    }
    return {};
}
