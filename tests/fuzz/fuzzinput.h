#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

// The fuzzer's bytes, not copied.
inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The bytes as a JSON document, the way the app reads a backend answer.
inline QJsonDocument fuzzJson(const uint8_t *data, size_t size)
{
    return QJsonDocument::fromJson(fuzzBytes(data, size));
}
