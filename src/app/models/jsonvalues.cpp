#include "jsonvalues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace Corvane {

namespace JsonValues {
namespace {

// Integers survive a JSON double exactly up to 2^53; print those without an
// exponent or fraction so ids like 1024 read back as "1024".
constexpr double maxExactInteger = 9007199254740992.0;

QString numberText(double number)
{
    if (std::trunc(number) == number && std::abs(number) <= maxExactInteger)
        return QString::number(static_cast<qint64>(number));
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

} // namespace

std::optional<QString> text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return std::nullopt;
}

QString textOrEmpty(const QJsonValue &value)
{
    // Strings are by far the common case; skip the optional wrapper for them.
    if (value.isString())
        return value.toString();
    return text(value).value_or(QString());
}

QString trimmedText(const QJsonValue &value)
{
    return textOrEmpty(value).trimmed();
}

} // namespace JsonValues

} // namespace Corvane
