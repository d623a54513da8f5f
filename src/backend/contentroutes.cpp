#include "contentroutes.h"

#include "apireply.h"
#include "bearerguard.h"
#include "routetable.h"
#include "seed.h"

#include <QJsonObject>
#include <QUrlQuery>

ContentRoutes::ContentRoutes(const Seed &seed, const BearerGuard &guard)
    : m_seed(seed)
    , m_guard(guard)
{
}

void ContentRoutes::install(RouteTable *table)
{
    using Method = RouteTable::Method;

    table->add(Method::Get, QStringLiteral("/branding"),
               m_guard.protect([this](const QHttpServerRequest &, const SeedUser &) {
                   return QHttpServerResponse(m_seed.branding);
               }));

    table->add(
        Method::Get, QStringLiteral("/app/version"), [this](const QHttpServerRequest &request) {
            const QString platform = request.query().queryItemValue(QStringLiteral("platform"));
            if (platform.isEmpty())
                return ApiReply::error(ApiReply::Status::BadRequest,
                                       QStringLiteral("\"platform\" is required."));
            const QJsonValue release = m_seed.versions.value(platform);
            if (!release.isObject())
                return ApiReply::error(ApiReply::Status::NotFound,
                                       QStringLiteral("No release for this platform."));
            return QHttpServerResponse(release.toObject());
        });

    table->add(Method::Get, QStringLiteral("/locations"), [this](const QHttpServerRequest &) {
        return QHttpServerResponse(QJsonObject{{QStringLiteral("locations"), m_seed.locations}});
    });
}
