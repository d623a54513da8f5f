#pragma once

#include <QHttpServerResponse>
#include <QString>

// Error answers of the API: a JSON object {"error": message} with a status.
namespace ApiReply {

using Status = QHttpServerResponse::StatusCode;

QHttpServerResponse error(Status status, const QString &message);

} // namespace ApiReply
