#include "vpnpreferencesstore.h"

#include "devicekeyreference.h"
#include "privatefile.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const char logPrefix[] = "[System]";
constexpr int formatVersion = 1;

const QLatin1String tunnelProviderType("tunnelProvider");

// Provider configuration values are typed, so that strings and byte data
// survive the round trip as what they were.
QJsonValue encodeValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return QJsonObject{{QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::Bool:
        return QJsonObject{{QStringLiteral("bool"), value.toBool()}};
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QJsonObject{{QStringLiteral("integer"), QString::number(value.toLongLong())}};
    case QMetaType::Double:
        return QJsonObject{{QStringLiteral("number"), value.toDouble()}};
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(encodeValue(item));
        return QJsonObject{{QStringLiteral("array"), array}};
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), encodeValue(it.value()));
        return QJsonObject{{QStringLiteral("dictionary"), object}};
    }
    default:
        return QJsonObject{{QStringLiteral("string"), value.toString()}};
    }
}

QVariant decodeValue(const QJsonValue &json)
{
    const QJsonObject object = json.toObject();
    if (object.contains(QLatin1String("data")))
        return QByteArray::fromBase64(object.value(QLatin1String("data")).toString().toLatin1());
    if (object.contains(QLatin1String("bool")))
        return object.value(QLatin1String("bool")).toBool();
    if (object.contains(QLatin1String("integer")))
        return object.value(QLatin1String("integer")).toString().toLongLong();
    if (object.contains(QLatin1String("number")))
        return object.value(QLatin1String("number")).toDouble();
    if (object.contains(QLatin1String("array"))) {
        QVariantList list;
        for (const QJsonValue &item : object.value(QLatin1String("array")).toArray())
            list.append(decodeValue(item));
        return list;
    }
    if (object.contains(QLatin1String("dictionary"))) {
        QVariantMap map;
        const QJsonObject dictionary = object.value(QLatin1String("dictionary")).toObject();
        for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
            map.insert(it.key(), decodeValue(it.value()));
        return map;
    }
    return object.value(QLatin1String("string")).toString();
}

const QList<std::pair<OnDemandRule::Action, QLatin1String>> actionNames{
    {OnDemandRule::Action::Connect, QLatin1String("connect")},
    {OnDemandRule::Action::Disconnect, QLatin1String("disconnect")},
    {OnDemandRule::Action::EvaluateConnection, QLatin1String("evaluateConnection")},
    {OnDemandRule::Action::Ignore, QLatin1String("ignore")},
};
const QList<std::pair<OnDemandRule::InterfaceType, QLatin1String>> interfaceNames{
    {OnDemandRule::InterfaceType::Any, QLatin1String("any")},
    {OnDemandRule::InterfaceType::Ethernet, QLatin1String("ethernet")},
    {OnDemandRule::InterfaceType::WiFi, QLatin1String("wifi")},
    {OnDemandRule::InterfaceType::Cellular, QLatin1String("cellular")},
};

template<typename Enum>
QString nameOf(const QList<std::pair<Enum, QLatin1String>> &names, Enum value)
{
    for (const auto &[candidate, name] : names) {
        if (candidate == value)
            return name;
    }
    return names.first().second;
}

template<typename Enum>
std::optional<Enum> valueOf(const QList<std::pair<Enum, QLatin1String>> &names, const QString &text)
{
    for (const auto &[candidate, name] : names) {
        if (name == text)
            return candidate;
    }
    return std::nullopt;
}

QJsonObject encodeConfiguration(const VpnConfiguration &configuration)
{
    QJsonArray rules;
    for (const OnDemandRule &rule : configuration.onDemandRules) {
        rules.append(
            QJsonObject{{QStringLiteral("action"), nameOf(actionNames, rule.action)},
                        {QStringLiteral("interfaceTypeMatch"), nameOf(interfaceNames, rule.interfaceTypeMatch)}});
    }
    QJsonObject protocol = configuration.otherProtocol;
    if (const auto &tunnel = configuration.tunnelProtocol) {
        protocol = QJsonObject{
            {QStringLiteral("type"), tunnelProviderType},
            {QStringLiteral("providerBundleIdentifier"), tunnel->providerBundleIdentifier},
            {QStringLiteral("serverAddress"), tunnel->serverAddress},
            {QStringLiteral("disconnectOnSleep"), tunnel->disconnectOnSleep},
            {QStringLiteral("includeAllNetworks"), tunnel->includeAllNetworks},
        };
        if (tunnel->providerConfiguration) {
            // Never a private key on disk, whatever the caller handed over.
            QVariantMap stored = *tunnel->providerConfiguration;
            DeviceKeyReference::scrub(stored);
            QJsonObject map;
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                map.insert(it.key(), encodeValue(it.value()));
            protocol.insert(QStringLiteral("providerConfiguration"), map);
        }
    }
    QJsonObject object{
        {QStringLiteral("identifier"), configuration.identifier.toString(QUuid::WithoutBraces)},
        {QStringLiteral("localizedDescription"), configuration.localizedDescription},
        {QStringLiteral("enabled"), configuration.enabled},
        {QStringLiteral("onDemandEnabled"), configuration.onDemandEnabled},
        {QStringLiteral("onDemandRules"), rules},
    };
    if (!protocol.isEmpty())
        object.insert(QStringLiteral("protocol"), protocol);
    return object;
}

std::optional<VpnConfiguration> decodeConfiguration(const QJsonObject &object)
{
    VpnConfiguration configuration;
    configuration.identifier = QUuid::fromString(object.value(QLatin1String("identifier")).toString());
    if (configuration.identifier.isNull())
        return std::nullopt;
    configuration.localizedDescription = object.value(QLatin1String("localizedDescription")).toString();
    configuration.enabled = object.value(QLatin1String("enabled")).toBool();
    configuration.onDemandEnabled = object.value(QLatin1String("onDemandEnabled")).toBool();
    for (const QJsonValue &item : object.value(QLatin1String("onDemandRules")).toArray()) {
        const QJsonObject rule = item.toObject();
        const auto action = valueOf(actionNames, rule.value(QLatin1String("action")).toString());
        const auto match = valueOf(interfaceNames, rule.value(QLatin1String("interfaceTypeMatch")).toString());
        // A rule we cannot read must not silently turn into a connect rule.
        configuration.onDemandRules.append(
            {action.value_or(OnDemandRule::Action::Ignore), match.value_or(OnDemandRule::InterfaceType::Any)});
    }
    const QJsonObject protocol = object.value(QLatin1String("protocol")).toObject();
    if (protocol.value(QLatin1String("type")).toString() == tunnelProviderType) {
        TunnelProviderProtocol tunnel;
        tunnel.providerBundleIdentifier = protocol.value(QLatin1String("providerBundleIdentifier")).toString();
        tunnel.serverAddress = protocol.value(QLatin1String("serverAddress")).toString();
        tunnel.disconnectOnSleep = protocol.value(QLatin1String("disconnectOnSleep")).toBool();
        tunnel.includeAllNetworks = protocol.value(QLatin1String("includeAllNetworks")).toBool();
        if (protocol.contains(QLatin1String("providerConfiguration"))) {
            QVariantMap map;
            const QJsonObject stored = protocol.value(QLatin1String("providerConfiguration")).toObject();
            for (auto it = stored.begin(); it != stored.end(); ++it)
                map.insert(it.key(), decodeValue(it.value()));
            tunnel.providerConfiguration = map;
        }
        configuration.tunnelProtocol = tunnel;
    } else {
        configuration.otherProtocol = protocol;
    }
    return configuration;
}

// Earlier versions kept the device's private key in the file.
bool scrubKeys(QList<VpnConfiguration> &configurations)
{
    bool scrubbed = false;
    for (VpnConfiguration &configuration : configurations) {
        if (configuration.tunnelProtocol && configuration.tunnelProtocol->providerConfiguration)
            scrubbed |= DeviceKeyReference::scrub(*configuration.tunnelProtocol->providerConfiguration);
    }
    return scrubbed;
}

} // namespace

VpnPreferencesStore::VpnPreferencesStore(QString filePath)
    : m_filePath(std::move(filePath))
{}

VpnPreferencesStore::ReadResult VpnPreferencesStore::read()
{
    // Stamped before reading: a change made meanwhile shows as a new stamp
    // next time, so at worst the file is read once more.
    const std::optional<PrivateFile::Stamp> stamp = PrivateFile::stamp(m_filePath);
    if (stamp && m_lastRead && m_lastRead->stamp == *stamp)
        return {m_lastRead->configurations, std::nullopt};
    m_lastRead.reset();
    const PrivateFile::Contents file = PrivateFile::read(m_filePath, logPrefix);
    if (file.outcome == PrivateFile::Contents::Outcome::Missing)
        return {};
    if (file.outcome == PrivateFile::Contents::Outcome::Unreadable) {
        // Not the same as empty: a save now would drop every configuration.
        // Nor a refusal: the user is told which folder to look at.
        return {{},
                SystemError::file(SystemError::FileReadFailed, QFileInfo(m_filePath).absolutePath(),
                                  QStringLiteral("The VPN configuration could not be read: %1").arg(file.error))};
    }
    auto configurations = decode(file.bytes);
    if (configurations) {
        if (scrubKeys(*configurations)) {
            qDebug().noquote() << logPrefix << "removed the private key an earlier version kept in the VPN preferences";
            write(*configurations);
            return {*configurations, std::nullopt};
        }
        if (stamp)
            m_lastRead = LastRead{*stamp, *configurations};
        return {*configurations, std::nullopt};
    }
    PrivateFile::moveAside(m_filePath, configurations.error(), logPrefix);
    return {};
}

std::optional<SystemError> VpnPreferencesStore::write(const QList<VpnConfiguration> &configurations)
{
    m_lastRead.reset();
    const Result<> written = PrivateFile::write(m_filePath, encode(configurations));
    if (written)
        return std::nullopt;
    qDebug().noquote() << logPrefix << "VPN preferences not written:" << written.error();
    return SystemError::file(SystemError::FileWriteFailed, QFileInfo(m_filePath).absolutePath(),
                             QStringLiteral("The VPN configuration could not be written: %1").arg(written.error()));
}

QByteArray VpnPreferencesStore::encode(const QList<VpnConfiguration> &configurations)
{
    QJsonArray array;
    for (const VpnConfiguration &configuration : configurations)
        array.append(encodeConfiguration(configuration));
    return QJsonDocument(
               QJsonObject{{QStringLiteral("version"), formatVersion}, {QStringLiteral("configurations"), array}})
        .toJson(QJsonDocument::Indented);
}

Result<QList<VpnConfiguration>> VpnPreferencesStore::decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return Failed(error.errorString());
    const QJsonObject root = document.object();
    if (!document.isObject() || !root.value(QLatin1String("configurations")).isArray())
        return Failed(QStringLiteral("not a VPN preferences document"));
    QList<VpnConfiguration> configurations;
    for (const QJsonValue &item : root.value(QLatin1String("configurations")).toArray()) {
        if (auto configuration = decodeConfiguration(item.toObject()))
            configurations.append(*configuration);
        else
            qDebug() << logPrefix << "a VPN configuration without a valid identifier was skipped";
    }
    return configurations;
}
