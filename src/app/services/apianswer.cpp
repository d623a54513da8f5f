/*
 * Reads answer bodies as JSON and picks the sentence the user sees when a request fails. An error
 * answer is worded from the backend's own text where serverError finds one, otherwise from the
 * status by fallbackError; transportMessage covers failures of the connection itself. The
 * functions keep no state between calls.
 */
#include "apianswer.h"

#include "models/jsonvalues.h"

#include <QJsonDocument>

namespace Corvane {

namespace {

const QString kNoInternet = QStringLiteral("No internet connection. Please check your network.");
const QString kSecureConnectionFailed = QStringLiteral("Could not establish a secure connection to the server.");
const QString kTimedOut = QStringLiteral("Connection timed out. Please try again.");
const QString kNetworkError = QStringLiteral("Network error. Please check your connection.");

} // namespace

namespace ApiAnswer {

std::optional<QJsonObject> object(const QByteArray &body)
{
    // A failed parse gives a null document, so broken text, an empty body and a top-level array
    // all end as nullopt.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

QJsonObject objectOrEmpty(const QByteArray &body)
{
    return object(body).value_or(QJsonObject());
}

std::optional<QString> serverError(const QJsonObject &map)
{
    const auto text = JsonValues::text(map.value(QStringLiteral("error")));
    if (!text)
        return std::nullopt;
    // Blank text counts as no text, so a caller's value_or can still supply a message.
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

QString fallbackError(int status)
{
    switch (status) {
    case 403:
        return QStringLiteral("You don't have permission to do this.");
    case 404:
        return QStringLiteral("Not found.");
    case 429:
        return QStringLiteral("Too many requests. Please wait a moment.");
    default:
        break;
    }
    // A status below 500 without a case is shown by number: 418 reads "Request failed (HTTP 418)."
    if (status < 500)
        return QStringLiteral("Request failed (HTTP %1).").arg(status);
    return serverErrorMessage;
}

QString transportMessage(TransportFailure kind, const std::optional<QString> &hint)
{
    if (kind == TransportFailure::oversized)
        return serverErrorMessage;
    if (kind != TransportFailure::tls && hint && !hint->isEmpty())
        return *hint;
    switch (kind) {
    case TransportFailure::socket:
        return kNoInternet;
    case TransportFailure::tls:
        return kSecureConnectionFailed;
    case TransportFailure::timeout:
        return kTimedOut;
    case TransportFailure::oversized:
    case TransportFailure::other:
        break;
    }
    return kNetworkError;
}

} // namespace ApiAnswer

} // namespace Corvane
