#include "wireguardproviderconfiguration.h"

#include "tunnelprotocol.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QRegularExpression>

namespace Configuration = TunnelProtocol::Configuration;

namespace {

constexpr int keyLength = 32;
constexpr int minimumMtu = 576;
constexpr int maximumMtu = 65535;
constexpr int maximumKeepalive = 65535;

QString stringOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

std::optional<QByteArray> keyFrom(const QString &text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != keyLength || text.size() != 44)
        return std::nullopt;
    return decoded.decoded;
}

QStringList listOf(const QString &text)
{
    QStringList items;
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            items.append(trimmed);
    }
    return items;
}

bool isCidr(const QString &text)
{
    static const QRegularExpression prefix(QStringLiteral("/\\d{1,3}\\z"));
    if (!prefix.match(text).hasMatch())
        return false;
    const auto subnet = QHostAddress::parseSubnet(text);
    return !subnet.first.isNull() && subnet.second >= 0;
}

bool isHostName(const QString &host)
{
    static const QRegularExpression name(
        QStringLiteral("^(?=.{1,253}\\z)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?\\z"));
    return name.match(host).hasMatch();
}

std::optional<int> optionalNumber(const QString &text, int minimum, int maximum, bool *ok)
{
    *ok = true;
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression digits(QStringLiteral("^\\d{1,6}\\z"));
    const int value = text.toInt();
    if (!digits.match(text).hasMatch() || value < minimum || value > maximum) {
        *ok = false;
        return std::nullopt;
    }
    return value;
}

} // namespace

Result<WireGuardProviderConfiguration> WireGuardProviderConfiguration::parse(const QVariantMap &map)
{
    const auto fail = [](const QString &problem) {
        return Failed(QStringLiteral("Invalid WireGuard configuration: %1").arg(problem));
    };

    if (stringOf(map, Configuration::protocol) != Configuration::wireGuard)
        return fail(QStringLiteral("\"protocol\" is not \"wireguard\""));

    WireGuardProviderConfiguration config;
    const auto privateKey = keyFrom(stringOf(map, Configuration::privateKey));
    if (!privateKey)
        return fail(QStringLiteral("\"wgPrivateKey\" is not a 32-byte Base64 key"));
    config.privateKey = *privateKey;
    const auto peerKey = keyFrom(stringOf(map, Configuration::peerPublicKey));
    if (!peerKey)
        return fail(QStringLiteral("\"wgPeerPublicKey\" is not a 32-byte Base64 key"));
    config.peerPublicKey = *peerKey;

    const QString endpoint = stringOf(map, Configuration::endpoint);
    const qsizetype colon = endpoint.lastIndexOf(QLatin1Char(':'));
    QString host = colon > 0 ? endpoint.left(colon) : QString();
    const QString port = colon > 0 ? endpoint.mid(colon + 1) : QString();
    bool portOk = false;
    const auto portNumber = optionalNumber(port, 1, 65535, &portOk);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            host.clear();
    } else if (!isHostName(host)) {
        host.clear();
    }
    if (host.isEmpty() || !portOk || !portNumber)
        return fail(QStringLiteral("\"wgEndpoint\" is not host:port"));
    config.endpointHost = host;
    config.endpointPort = quint16(*portNumber);

    config.addresses = listOf(stringOf(map, Configuration::address));
    if (config.addresses.isEmpty())
        return fail(QStringLiteral("\"wgAddress\" is empty"));
    for (const QString &address : std::as_const(config.addresses)) {
        if (!isCidr(address))
            return fail(QStringLiteral("\"wgAddress\" holds an address that is not in CIDR notation"));
    }
    config.allowedIps = listOf(stringOf(map, Configuration::allowedIps));
    for (const QString &range : std::as_const(config.allowedIps)) {
        if (!isCidr(range))
            return fail(QStringLiteral("\"wgAllowedIps\" holds a range that is not in CIDR notation"));
    }
    config.dns = listOf(stringOf(map, Configuration::dns));
    for (const QString &server : std::as_const(config.dns)) {
        if (QHostAddress(server).isNull())
            return fail(QStringLiteral("\"wgDns\" holds something that is not an IP address"));
    }

    bool ok = false;
    config.mtu = optionalNumber(stringOf(map, Configuration::mtu), minimumMtu, maximumMtu, &ok).value_or(0);
    if (!ok)
        return fail(QStringLiteral("\"wgMtu\" is not a number from %1 to %2").arg(minimumMtu).arg(maximumMtu));
    config.persistentKeepalive =
        optionalNumber(stringOf(map, Configuration::keepalive), 0, maximumKeepalive, &ok).value_or(0);
    if (!ok)
        return fail(QStringLiteral("\"wgKeepalive\" is not a number from 0 to %1").arg(maximumKeepalive));

    const QVariant group = map.value(Configuration::groupIdentifier);
    config.groupIdentifier =
        group.typeId() == QMetaType::QByteArray ? QString::fromUtf8(group.toByteArray()) : group.toString();
    return config;
}

QByteArray WireGuardProviderConfiguration::fingerprint() const
{
    const QHostAddress host(endpointHost);
    // No private key: a host that takes a running tunnel over finds it before
    // it reads the key from the secret store (the addresses are the device's).
    const QStringList fields{QString::fromLatin1(peerPublicKey.toBase64()),
                             host.isNull() ? endpointHost : host.toString(),
                             QString::number(endpointPort),
                             addresses.join(QLatin1Char(',')),
                             dns.join(QLatin1Char(',')),
                             allowedIps.join(QLatin1Char(',')),
                             QString::number(mtu),
                             QString::number(persistentKeepalive)};
    // A newline cannot be in a checked value, so fields cannot run together.
    return QCryptographicHash::hash(fields.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex();
}
