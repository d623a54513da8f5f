#pragma once

#include <QString>
#include <QVariant>

// How the host reads loosely typed channel arguments. Nothing here rejects a
// value: a wrong type becomes text, false or empty.
namespace ChannelValues {

// Null or absent: empty. Otherwise the value's text form (a number gives its
// decimal digits) without line feeds and carriage returns, trimmed of spaces
// and tabs.
QString cleanText(const QVariant &value);

// A list: the clean text of each element, empty ones dropped, joined with
// ","; any other value: its clean text.
QString listForm(const QVariant &value);

// True only when the arguments are a map whose "enabled" is the Boolean true.
bool enabledArgument(const QVariant &arguments);

// The map's string value, or an empty string for a missing or non-string value.
QString stringArgument(const QVariant &arguments, const QString &key);

} // namespace ChannelValues
