#pragma once

#include "services/apitransport.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace Corvane {

// How the backend client reads an answer and words a failure: the texts
// the user reads are here, once.
namespace ApiAnswer {

inline const QString serverErrorMessage = QStringLiteral("Server error. Please try again later.");

// The body when it is a JSON object.
std::optional<QJsonObject> object(const QByteArray &body);
// The body as a JSON object; anything else reads as an empty one (for
// answers whose content does not matter, and for error answers).
QJsonObject objectOrEmpty(const QByteArray &body);
// The backend's own "error" text, trimmed, when it has one.
std::optional<QString> serverError(const QJsonObject &map);
// The message of an error status without a text of the backend's.
QString fallbackError(int status);
// What the user reads for a transport failure; while the hint has text it
// replaces every network message (not the TLS one, nor a cut-off answer).
QString transportMessage(TransportFailure kind, const std::optional<QString> &hint);

} // namespace ApiAnswer

} // namespace Corvane
