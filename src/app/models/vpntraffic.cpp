#include "vpntraffic.h"

#include <array>

namespace Corvane {

namespace {

constexpr double unitStep = 1024.0;

std::optional<qint64> integerFrom(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    bool ok = false;
    const qint64 number = value->trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

} // namespace

QString VpnTraffic::formatBytes(qint64 bytes)
{
    if (bytes < 1)
        return QStringLiteral("0 B");
    static constexpr std::array<const char *, 5> units{"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= unitStep && unit < units.size() - 1) {
        value /= unitStep;
        ++unit;
    }
    const QString number = unit == 0 ? QString::number(bytes) : QString::number(value, 'f', 1);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

std::optional<QString> VpnTraffic::formatEngineValue(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    QString text = value->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (const std::optional<qint64> bytes = integerFrom(text))
        return formatBytes(*bytes);
    text.remove(QChar(0x2193)).remove(QChar(0x2191)); // ↓ ↑
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<VpnTraffic> VpnTraffic::fromEngine(const std::optional<QString> &received,
                                                 const std::optional<QString> &sent)
{
    const std::optional<QString> downloaded = formatEngineValue(received);
    const std::optional<QString> uploaded = formatEngineValue(sent);
    if (!downloaded || !uploaded)
        return std::nullopt;
    if (integerFrom(received) == 0 && integerFrom(sent) == 0)
        return std::nullopt;
    return VpnTraffic{*downloaded, *uploaded};
}

} // namespace Corvane
