#include "tunnelrequest.h"

#include "tunnelprotocol.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace {

namespace Key = TunnelProtocol::Key;
namespace Configuration = TunnelProtocol::Configuration;
namespace Error = TunnelProtocol::Error;

const QSet<QString> configurationKeys{
    Configuration::protocol,  Configuration::privateKey,      Configuration::address,  Configuration::dns,
    Configuration::mtu,       Configuration::peerPublicKey,   Configuration::endpoint, Configuration::allowedIps,
    Configuration::keepalive, Configuration::groupIdentifier,
};

bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

std::optional<TunnelRequest::Method> methodNamed(const QString &name)
{
    using Method = TunnelRequest::Method;
    namespace Name = TunnelProtocol::Method;
    if (name == Name::hello)
        return Method::Hello;
    if (name == Name::start)
        return Method::Start;
    if (name == Name::stop)
        return Method::Stop;
    if (name == Name::statistics)
        return Method::Statistics;
    if (name == Name::providerMessage)
        return Method::ProviderMessage;
    if (name == Name::list)
        return Method::List;
    return std::nullopt;
}

} // namespace

Result<TunnelRequest, TunnelRequest::Refusal> TunnelRequest::parse(const QByteArray &line)
{
    const auto refuse = [](const QString &code, const QString &message) { return Failed(Refusal{code, message}); };

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return refuse(Error::malformedRequest, QStringLiteral("a request is one JSON object on one line"));
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        static const QSet<QString> known{Key::method,  Key::tunnel,     Key::configuration,
                                         Key::message, Key::killSwitch, Key::holdKillSwitchMs};
        if (!known.contains(it.key()))
            return refuse(Error::malformedRequest, QStringLiteral("unknown field \"%1\"").arg(it.key().left(40)));
    }
    if (!object.value(Key::method).isString())
        return refuse(Error::malformedRequest, QStringLiteral("\"method\" must be a text"));
    const auto method = methodNamed(object.value(Key::method).toString());
    if (!method)
        return refuse(Error::unknownMethod, QStringLiteral("unknown method"));

    TunnelRequest request;
    request.method = *method;
    if (request.method == Method::Hello || request.method == Method::List)
        return request;

    static const QRegularExpression tunnelName(QStringLiteral("^[A-Za-z0-9-]{1,64}\\z"));
    request.tunnel = object.value(Key::tunnel).toString();
    if (!tunnelName.match(request.tunnel).hasMatch())
        return refuse(Error::malformedRequest, QStringLiteral("\"tunnel\" must be 1 to 64 letters, digits or dashes"));

    if (request.method == Method::ProviderMessage) {
        const QJsonValue message = object.value(Key::message);
        if (!message.isString() || hasControlCharacter(message.toString()) || message.toString().size() > 256)
            return refuse(Error::malformedRequest, QStringLiteral("\"message\" must be a short text"));
        request.message = message.toString().toUtf8();
        return request;
    }
    if (request.method == Method::Stop) {
        const QJsonValue hold = object.value(Key::holdKillSwitchMs);
        if (!hold.isUndefined() && (!hold.isDouble() || hold.toInteger(-1) < 0 || hold.toInteger(-1) > maximumHoldMs))
            return refuse(Error::malformedRequest,
                          QStringLiteral("\"holdKillSwitchMs\" must be a number from 0 to %1").arg(maximumHoldMs));
        request.holdKillSwitchMs = int(hold.toInteger(0));
        return request;
    }
    if (request.method != Method::Start)
        return request;

    const QJsonValue killSwitch = object.value(Key::killSwitch);
    if (!killSwitch.isUndefined() && !killSwitch.isBool())
        return refuse(Error::malformedRequest, QStringLiteral("\"killSwitch\" must be true or false"));
    request.killSwitch = killSwitch.toBool();

    const QJsonValue configuration = object.value(Key::configuration);
    if (!configuration.isObject())
        return refuse(Error::malformedRequest, QStringLiteral("\"configuration\" must be an object"));
    const QJsonObject map = configuration.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!configurationKeys.contains(it.key()))
            return refuse(Error::malformedRequest,
                          QStringLiteral("unknown configuration key \"%1\"").arg(it.key().left(40)));
        if (!it.value().isString())
            return refuse(Error::malformedRequest, QStringLiteral("\"%1\" must be a text").arg(it.key()));
        if (hasControlCharacter(it.value().toString()))
            return refuse(Error::invalidValue, QStringLiteral("\"%1\" holds a control character").arg(it.key()));
    }
    const auto settings = WireGuardProviderConfiguration::parse(map.toVariantMap());
    if (!settings)
        return refuse(Error::invalidValue, settings.error());
    // The device takes an address, not a name: the client resolves names.
    if (QHostAddress(settings->endpointHost).isNull())
        return refuse(Error::invalidValue, QStringLiteral("\"wgEndpoint\" must be an IP address with a port"));
    if (settings->allowedIps.isEmpty())
        return refuse(Error::invalidValue, QStringLiteral("\"wgAllowedIps\" is empty"));
    request.settings = *settings;
    // Servers reach the resolver file as we print them, never as sent: an
    // IPv6 scope id is free text that would add options to that file.
    for (QString &server : request.settings.dns) {
        const QHostAddress address(server);
        if (address.isNull() || !address.scopeId().isEmpty() || server.contains(QLatin1Char('%')))
            return refuse(Error::invalidValue,
                          QStringLiteral("\"wgDns\" holds something that is not a plain IP address"));
        server = address.toString();
    }
    return request;
}
