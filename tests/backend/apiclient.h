#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

// A blocking JSON client for the tests, on QNetworkAccessManager.
class ApiClient
{
public:
    struct Reply
    {
        int status = 0; // 0: no HTTP answer
        QByteArray body;
        QJsonObject json; // empty unless the body is a JSON object
        QString networkError;
        QString error() const { return json.value(QStringLiteral("error")).toString(); }
    };

    explicit ApiClient(const QUrl &baseUrl);
    void setSslConfiguration(const QSslConfiguration &configuration);

    Reply get(const QString &path, const QString &token = {});
    Reply post(const QString &path, const QJsonObject &body, const QString &token = {});
    Reply send(const QByteArray &method, const QString &path, const QByteArray &body, const QString &token = {});

    // Signs in and returns the access token (empty on failure).
    QString signIn(const QString &username, const QString &password);

private:
    QNetworkAccessManager m_manager;
    QUrl m_baseUrl;
    QSslConfiguration m_ssl = QSslConfiguration::defaultConfiguration();
};
