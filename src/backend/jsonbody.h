#pragma once

#include <QHttpServerResponse>
#include <QJsonObject>
#include <QString>

#include <initializer_list>

class QHttpServerRequest;

// The JSON object a request carries. An empty body counts as {} (a POST
// without parameters); anything else must be one JSON object.
class JsonBody
{
public:
    static constexpr qsizetype MaxBytes = 64 * 1024;

    static JsonBody read(const QHttpServerRequest &request);

    bool isValid() const { return m_error.isEmpty(); }
    // The 400/413 answer for an invalid body.
    QHttpServerResponse errorReply() const;

    const QJsonObject &object() const { return m_object; }
    QJsonValue value(const QString &key) const { return m_object.value(key); }

    // True when each of the optional keys is absent, null or a text.
    bool optionalTexts(std::initializer_list<QLatin1String> keys) const;

private:
    QJsonObject m_object;
    QString m_error;
    QHttpServerResponse::StatusCode m_status = QHttpServerResponse::StatusCode::BadRequest;
};
