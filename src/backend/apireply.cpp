#include "apireply.h"

#include <QJsonObject>

namespace ApiReply {

QHttpServerResponse error(Status status, const QString &message)
{
    QHttpServerResponse response(QJsonObject{{QStringLiteral("error"), message}}, status);
    if (status == Status::Unauthorized)
        response.setHeader(QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Bearer"));
    return response;
}

} // namespace ApiReply
