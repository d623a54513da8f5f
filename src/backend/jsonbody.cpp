#include "jsonbody.h"

#include "apireply.h"

#include <QHttpServerRequest>
#include <QJsonDocument>

#include <algorithm>

JsonBody JsonBody::read(const QHttpServerRequest &request)
{
    JsonBody body;
    const QByteArray data = request.body();
    if (data.size() > MaxBytes) {
        body.m_status = QHttpServerResponse::StatusCode::PayloadTooLarge;
        body.m_error = QStringLiteral("Request body is too large.");
        return body;
    }
    if (data.trimmed().isEmpty())
        return body;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        body.m_error = QStringLiteral("Request body is not valid JSON.");
    else if (!document.isObject())
        body.m_error = QStringLiteral("Request body must be a JSON object.");
    else
        body.m_object = document.object();
    return body;
}

QHttpServerResponse JsonBody::errorReply() const
{
    return ApiReply::error(m_status, m_error);
}

bool JsonBody::optionalTexts(std::initializer_list<QLatin1String> keys) const
{
    return std::all_of(keys.begin(), keys.end(), [this](QLatin1String key) {
        const QJsonValue value = m_object.value(key);
        return value.isUndefined() || value.isNull() || value.isString();
    });
}
