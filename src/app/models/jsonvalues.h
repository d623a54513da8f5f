#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace Corvane {

// Lenient readers shared by the record parsers: a wrongly typed value never
// fails, it becomes text or nothing.
namespace JsonValues {

// The value in textual form: strings as they are, numbers as decimal text,
// Booleans as "true"/"false". Absent for a missing key or null.
std::optional<QString> text(const QJsonValue &value);

// text(), empty when absent.
QString textOrEmpty(const QJsonValue &value);

// text(), trimmed, empty when absent.
QString trimmedText(const QJsonValue &value);

} // namespace JsonValues

} // namespace Corvane
