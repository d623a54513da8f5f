#pragma once

#include <QFuture>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QList>
#include <QString>

#include <functional>
#include <variant>

class QHttpServer;

// The API's routes below "/api". Installs them on a server together with
// the answers for a wrong method (405) and an unknown path (404), and logs
// one line per request (method, path, status; never headers or bodies).
class RouteTable
{
public:
    using Method = QHttpServerRequest::Method;
    using Handler = std::function<QHttpServerResponse(const QHttpServerRequest &)>;
    // For work too slow for the event loop (password hashing): the answer
    // comes later, and other requests are served meanwhile.
    using AsyncHandler = std::function<QFuture<QHttpServerResponse>(const QHttpServerRequest &)>;

    static constexpr QLatin1String Prefix{"/api"};

    void add(Method method, const QString &path, Handler handler);
    void addAsync(Method method, const QString &path, AsyncHandler handler);
    bool install(QHttpServer *server) const;

private:
    struct Route
    {
        Method method;
        QString path;
        std::variant<Handler, AsyncHandler> handler;
    };
    QList<Route> m_routes;
};
