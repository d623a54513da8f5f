#include "channelcodec.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QVariantList>
#include <QVariantMap>

#include <limits>

namespace Corvane {

namespace ChannelCodec {
namespace {

void checkNesting(int depth)
{
    if (depth > maxNesting)
        throw ChannelCodecError(QStringLiteral("lists and maps nest deeper than %1 levels").arg(maxNesting));
}

// depth: how many lists and maps hold this value.
QCborValue toCbor(const QVariant &value, int depth)
{
    if (!value.isValid() || value.isNull())
        return QCborValue(QCborValue::Null);

    switch (value.typeId()) {
    case QMetaType::Bool:
        return QCborValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QCborValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        if (v > qulonglong(std::numeric_limits<qint64>::max()))
            throw ChannelCodecError(QStringLiteral("integer out of 64-bit signed range"));
        return QCborValue(qint64(v));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return QCborValue(value.toDouble());
    case QMetaType::QString:
        return QCborValue(value.toString());
    case QMetaType::QStringList: {
        checkNesting(depth + 1);
        QCborArray array;
        for (const QString &s : value.toStringList())
            array.append(s);
        return array;
    }
    case QMetaType::QVariantList: {
        checkNesting(depth + 1);
        QCborArray array;
        for (const QVariant &item : value.toList())
            array.append(toCbor(item, depth + 1));
        return array;
    }
    case QMetaType::QVariantMap: {
        checkNesting(depth + 1);
        QCborMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.insert(it.key(), toCbor(it.value(), depth + 1));
        return map;
    }
    case QMetaType::QVariantHash: {
        checkNesting(depth + 1);
        QCborMap map;
        const QVariantHash source = value.toHash();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.insert(it.key(), toCbor(it.value(), depth + 1));
        return map;
    }
    default:
        throw ChannelCodecError(
            QStringLiteral("unsupported value type: %1").arg(QString::fromLatin1(value.typeName())));
    }
}

QVariant fromCbor(const QCborValue &value, int depth)
{
    switch (value.type()) {
    case QCborValue::Null:
        return QVariant();
    case QCborValue::False:
    case QCborValue::True:
        return value.toBool();
    case QCborValue::Integer:
        return qint64(value.toInteger());
    case QCborValue::Double:
        return value.toDouble();
    case QCborValue::String:
        return value.toString();
    case QCborValue::Array: {
        checkNesting(depth + 1);
        QVariantList list;
        const QCborArray array = value.toArray();
        list.reserve(array.size());
        for (const QCborValue &item : array)
            list.append(fromCbor(item, depth + 1));
        return list;
    }
    case QCborValue::Map: {
        checkNesting(depth + 1);
        QVariantMap map;
        const QCborMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            if (!it.key().isString())
                throw ChannelCodecError(QStringLiteral("map key is not a string"));
            map.insert(it.key().toString(), fromCbor(it.value(), depth + 1));
        }
        return map;
    }
    default:
        throw ChannelCodecError(QStringLiteral("unsupported encoded value"));
    }
}

} // namespace

QByteArray encode(const QVariant &value)
{
    return toCbor(value, 0).toCbor();
}

QVariant decode(const QByteArray &bytes)
{
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError)
        throw ChannelCodecError(QStringLiteral("malformed message: %1").arg(error.errorString()));
    return fromCbor(value, 0);
}

QVariant copy(const QVariant &value)
{
    return decode(encode(value));
}

} // namespace ChannelCodec

} // namespace Corvane
