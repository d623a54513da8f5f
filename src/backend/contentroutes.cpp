#include "contentroutes.h"

#include "apireply.h"
#include "bearerguard.h"
#include "routetable.h"
#include "seed.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QUrlQuery>

ContentRoutes::ContentRoutes(const Seed &seed, const BearerGuard &guard)
    : m_seed(seed)
    , m_guard(guard)
{}

void ContentRoutes::install(RouteTable *table)
{
    using Method = RouteTable::Method;

    table->add(Method::Get, QStringLiteral("/branding"),
               m_guard.protect([this](const QHttpServerRequest &, const SeedUser &) {
                   return QHttpServerResponse(m_seed.branding);
               }));

    table->add(Method::Get, QStringLiteral("/app/version"), [this](const QHttpServerRequest &request) {
        const QString platform = request.query().queryItemValue(QStringLiteral("platform"));
        if (platform.isEmpty())
            return ApiReply::error(ApiReply::Status::BadRequest, QStringLiteral("\"platform\" is required."));
        const QJsonValue release = m_seed.versions.value(platform);
        if (!release.isObject())
            return ApiReply::error(ApiReply::Status::NotFound, QStringLiteral("No release for this platform."));
        return QHttpServerResponse(release.toObject());
    });

    table->add(Method::Get, QStringLiteral("/locations"), [this](const QHttpServerRequest &) {
        return QHttpServerResponse(QJsonObject{{QStringLiteral("locations"), m_seed.locations}});
    });

    // The public-IP echo of the demo: the address the request came from
    // (a loopback one, since the server listens on loopback only).
    table->add(Method::Get, QStringLiteral("/ip"), [](const QHttpServerRequest &request) {
        QHostAddress address = request.remoteAddress();
        bool mappedV4 = false;
        const quint32 v4 = address.toIPv4Address(&mappedV4);
        if (mappedV4)
            address = QHostAddress(v4);
        return QHttpServerResponse(QJsonObject{{QStringLiteral("ip"), address.toString()}});
    });
}
