#include "apiclient.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>

namespace {
constexpr int RequestTimeoutMs = 15000;
}

ApiClient::ApiClient(const QUrl &baseUrl)
    : m_baseUrl(baseUrl)
{
    // Loopback only: never through a proxy from the environment.
    m_manager.setProxy(QNetworkProxy::NoProxy);
}

void ApiClient::setSslConfiguration(const QSslConfiguration &configuration)
{
    m_ssl = configuration;
}

ApiClient::Reply ApiClient::get(const QString &path, const QString &token)
{
    return send("GET", path, {}, token);
}

ApiClient::Reply ApiClient::post(const QString &path, const QJsonObject &body, const QString &token)
{
    return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
}

ApiClient::Reply ApiClient::send(const QByteArray &method, const QString &path, const QByteArray &body,
                                 const QString &token)
{
    QUrl url(m_baseUrl.toString() + path);
    QNetworkRequest request(url);
    request.setSslConfiguration(m_ssl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply =
        body.isEmpty() && method == "GET" ? m_manager.get(request) : m_manager.sendCustomRequest(request, method, body);

    QEventLoop loop;
    QTimer::singleShot(RequestTimeoutMs, &loop, [&] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();

    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.json = QJsonDocument::fromJson(result.body).object();
    if (reply->error() != QNetworkReply::NoError && result.status == 0)
        result.networkError = reply->errorString();
    reply->deleteLater();
    return result;
}

QString ApiClient::signIn(const QString &username, const QString &password)
{
    const Reply reply = post(QStringLiteral("/auth/login"),
                             {{QStringLiteral("username"), username}, {QStringLiteral("password"), password}});
    return reply.json.value(QStringLiteral("token")).toString();
}
