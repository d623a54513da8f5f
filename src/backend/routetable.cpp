#include "routetable.h"

#include "apireply.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMetaEnum>

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    const char *key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    return key ? QByteArray(key).toUpper() : QByteArrayLiteral("UNKNOWN");
}

void logRequest(const QHttpServerRequest &request, QHttpServerResponse::StatusCode status)
{
    qDebug().noquote() << "[HTTP]" << methodName(request.method()) << request.url().path() << int(status);
}

// Answers once the work is done, if the client is still there. The HTTP
// server's own QFuture answers keep raw pointers to the connection's socket
// and request, so a client that leaves first (a sign-in cut off) would take
// the whole server down when the answer arrives; the watcher lives on the
// socket instead and goes with it.
void answerLater(const RouteTable::AsyncHandler &handler, const QHttpServerRequest &request,
                 QHttpServerResponder &&responder)
{
    QFuture<QHttpServerResponse> future = handler(request);
    QTcpSocket *socket = responder.socket();
    const QByteArray method = methodName(request.method());
    const QString path = request.url().path();
    auto *watcher = new QFutureWatcher<QHttpServerResponse>(socket);
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, held, method, path] {
        watcher->deleteLater();
        QFuture<QHttpServerResponse> done = watcher->future();
        if (done.resultCount() == 0)
            return;
        QHttpServerResponse response = done.takeResult();
        qDebug().noquote() << "[HTTP]" << method << path << int(response.statusCode());
        response.write(std::move(*held));
    });
    watcher->setFuture(future);
}

} // namespace

void RouteTable::add(Method method, const QString &path, Handler handler)
{
    m_routes.append(Route{method, Prefix + path, std::move(handler)});
}

void RouteTable::addAsync(Method method, const QString &path, AsyncHandler handler)
{
    m_routes.append(Route{method, Prefix + path, std::move(handler)});
}

bool RouteTable::install(QHttpServer *server) const
{
    bool ok = true;
    // Allowed methods per path, for the 405 answers registered after the real routes
    // (the first matching rule wins).
    QMap<QString, QByteArrayList> allowed;
    for (const Route &route : m_routes) {
        if (const auto *sync = std::get_if<Handler>(&route.handler)) {
            ok &= server->route(route.path, route.method,
                                [handler = *sync](const QHttpServerRequest &request) { return handler(request); });
        } else {
            ok &= server->route(route.path, route.method,
                                [handler = std::get<AsyncHandler>(route.handler)](const QHttpServerRequest &request,
                                                                                  QHttpServerResponder &&responder) {
                                    answerLater(handler, request, std::move(responder));
                                });
        }
        allowed[route.path].append(methodName(route.method));
    }
    for (auto it = allowed.constBegin(); it != allowed.constEnd(); ++it) {
        const QByteArray allow = it.value().join(", ");
        ok &= server->route(it.key(), QHttpServerRequest::Method::AnyKnown, [allow](const QHttpServerRequest &) {
            auto response = ApiReply::error(QHttpServerResponse::StatusCode::MethodNotAllowed,
                                            QStringLiteral("Method not allowed."));
            response.setHeader(QByteArrayLiteral("Allow"), allow);
            return response;
        });
    }
    server->afterRequest([](QHttpServerResponse &&response, const QHttpServerRequest &request) {
        logRequest(request, response.statusCode());
        return std::move(response);
    });
    server->setMissingHandler([](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        logRequest(request, QHttpServerResponse::StatusCode::NotFound);
        const QJsonObject body{{QStringLiteral("error"), QStringLiteral("Not found.")}};
        responder.write(QJsonDocument(body).toJson(QJsonDocument::Compact), QByteArrayLiteral("application/json"),
                        QHttpServerResponder::StatusCode::NotFound);
    });
    return ok;
}
