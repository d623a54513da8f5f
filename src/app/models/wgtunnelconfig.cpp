#include "wgtunnelconfig.h"

#include "formatexception.h"
#include "jsonvalues.h"
#include "hostchannels.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace Corvane {

namespace {

constexpr int defaultMtu = 1420;
constexpr int defaultKeepalive = 25;

// An array gives its non-empty trimmed elements; a single value a list of
// one, unless it is blank.
QStringList listFrom(const QJsonValue &value)
{
    QStringList list;
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        list.reserve(array.size());
        for (const QJsonValue &element : array) {
            QString text = JsonValues::trimmedText(element);
            if (!text.isEmpty())
                list.append(std::move(text));
        }
        return list;
    }
    QString text = JsonValues::trimmedText(value);
    if (!text.isEmpty())
        list.append(std::move(text));
    return list;
}

// A number is truncated, text parsed as a decimal integer; anything else,
// or a value out of int range, gives the fallback.
int integerFrom(const QJsonValue &value, int fallback)
{
    if (value.isDouble()) {
        const double number = std::trunc(value.toDouble());
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return static_cast<int>(number);
        return fallback;
    }
    const std::optional<QString> text = JsonValues::text(value);
    if (!text)
        return fallback;
    bool ok = false;
    const int parsed = text->trimmed().toInt(&ok, 10);
    return ok ? parsed : fallback;
}

} // namespace

QString WgTunnelConfig::interfaceIp() const
{
    const qsizetype slash = address.indexOf(QLatin1Char('/'));
    return (slash < 0 ? address : address.left(slash)).trimmed();
}

WgTunnelConfig WgTunnelConfig::fromJson(const QJsonObject &object)
{
    const QJsonValue interfaceValue = object.value(QLatin1String("interface"));
    const QJsonValue peerValue = object.value(QLatin1String("peer"));
    if (!interfaceValue.isObject() || !peerValue.isObject())
        throw FormatException(QStringLiteral("WireGuard configuration is incomplete"));
    const QJsonObject iface = interfaceValue.toObject();
    const QJsonObject peer = peerValue.toObject();

    WgTunnelConfig config;
    config.address = JsonValues::trimmedText(iface.value(HostChannels::WireGuard::Arg::address));
    config.peerPublicKey = JsonValues::trimmedText(peer.value(QLatin1String("public_key")));
    config.endpoint = JsonValues::trimmedText(peer.value(HostChannels::WireGuard::Arg::endpoint));
    if (config.address.isEmpty() || config.peerPublicKey.isEmpty() || config.endpoint.isEmpty())
        throw FormatException(QStringLiteral("WireGuard configuration is incomplete"));

    config.dns = listFrom(iface.value(HostChannels::WireGuard::Arg::dns));
    config.mtu = integerFrom(iface.value(HostChannels::WireGuard::Arg::mtu), defaultMtu);
    config.persistentKeepalive = integerFrom(peer.value(QLatin1String("persistent_keepalive")), defaultKeepalive);
    config.allowedIps = listFrom(peer.value(QLatin1String("allowed_ips")));
    // No routes given means everything goes through the tunnel.
    if (config.allowedIps.isEmpty())
        config.allowedIps = {QStringLiteral("0.0.0.0/0"), QStringLiteral("::/0")};
    return config;
}

QVariantMap WgTunnelConfig::toMap() const
{
    return {
        {HostChannels::WireGuard::Arg::address, address},
        {HostChannels::WireGuard::Arg::dns, dns},
        {HostChannels::WireGuard::Arg::mtu, mtu},
        {HostChannels::WireGuard::Arg::peerPublicKey, peerPublicKey},
        {HostChannels::WireGuard::Arg::endpoint, endpoint},
        {HostChannels::WireGuard::Arg::allowedIps, allowedIps},
        {HostChannels::WireGuard::Arg::persistentKeepalive, persistentKeepalive},
    };
}

} // namespace Corvane
