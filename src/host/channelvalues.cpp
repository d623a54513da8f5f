#include "channelvalues.h"
#include "hostchannels.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QStringList>

using namespace Corvane;

namespace ChannelValues {

namespace {

QString textForm(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    default:
        return value.toString();
    }
}

} // namespace

QString cleanText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    QString text = textForm(value);
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString listForm(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return cleanText(value);
    QStringList parts;
    for (const QVariant &item : value.toList()) {
        const QString text = cleanText(item);
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(QLatin1Char(','));
}

bool enabledArgument(const QVariant &arguments)
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariant enabled = arguments.toMap().value(HostChannels::VpnControl::Arg::enabled);
    return enabled.typeId() == QMetaType::Bool && enabled.toBool();
}

QString stringArgument(const QVariant &arguments, const QString &key)
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant value = arguments.toMap().value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace ChannelValues
