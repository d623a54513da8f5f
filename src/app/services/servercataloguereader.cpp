#include "servercataloguereader.h"

#include "models/geo.h"
#include "models/jsonvalues.h"
#include "servercatalogue.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <simdjson.h>

#include <cmath>
#include <string_view>
#include <unordered_map>

namespace Corvane {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// The fields a server is read from; each bit is set once its key was seen.
enum Field : unsigned {
    idField = 1u << 0,
    nameField = 1u << 1,
    hostField = 1u << 2,
    cityField = 1u << 3,
    codeField = 1u << 4,
    ipField = 1u << 5,
    onlineField = 1u << 6,
    wgField = 1u << 7,
    latField = 1u << 8,
    lonField = 1u << 9,
};

Field fieldOf(std::string_view key)
{
    switch (key.size()) {
    case 2:
        if (key == "id")
            return idField;
        if (key == "ip")
            return ipField;
        if (key == "wg")
            return wgField;
        break;
    case 3:
        if (key == "lat")
            return latField;
        if (key == "lon")
            return lonField;
        break;
    case 4:
        if (key == "name")
            return nameField;
        if (key == "city")
            return cityField;
        break;
    case 6:
        if (key == "online")
            return onlineField;
        break;
    case 8:
        if (key == "hostname")
            return hostField;
        break;
    case 12:
        if (key == "country_code")
            return codeField;
        break;
    }
    return Field(0);
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Texts that many servers share (cities, country codes) are made once per
// answer; the views only read them.
class SharedTexts
{
public:
    // Country codes are kept upper-cased.
    explicit SharedTexts(bool upperCase = false)
        : m_upperCase(upperCase)
    {}

    QString text(std::string_view utf8)
    {
        auto [entry, added] = m_texts.try_emplace(utf8);
        if (added)
            entry->second = m_upperCase ? fromUtf8(utf8).toUpper() : fromUtf8(utf8);
        return entry->second;
    }

private:
    bool m_upperCase;
    std::unordered_map<std::string_view, QString> m_texts;
};

// A value read as JsonValues::text() reads it; unset for a list or an
// object, whose text the document reader writes its own way.
struct Text
{
    bool readable = true;
    QString text;
};

Text textOf(element value, SharedTexts *shared = nullptr)
{
    switch (value.type()) {
    case element_type::STRING: {
        const std::string_view text = value.get_string().value_unsafe();
        return {true, shared ? shared->text(text) : fromUtf8(text)};
    }
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
        return {true, JsonValues::textOrEmpty(QJsonValue(value.get_double().value_unsafe()))};
    case element_type::BOOL:
        return {true, value.get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false")};
    case element_type::NULL_VALUE:
        return {true, QString()};
    case element_type::ARRAY:
    case element_type::OBJECT:
        break;
    }
    return {false, QString()};
}

std::optional<double> coordinateOf(element value)
{
    switch (value.type()) {
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE: {
        const double number = value.get_double().value_unsafe();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    case element_type::STRING:
        return parseCoordinate(QJsonValue(fromUtf8(value.get_string().value_unsafe())));
    case element_type::BOOL:
    case element_type::NULL_VALUE:
    case element_type::ARRAY:
    case element_type::OBJECT:
        break;
    }
    // "true", "[...]" and the like are never numbers.
    return std::nullopt;
}

// One entry of the list, as serverFrom() reads it; nothing when it needs the
// document reader.
std::optional<VpnServer> serverOf(simdjson::dom::object entry, SharedTexts &cities, SharedTexts &codes)
{
    unsigned seen = 0;
    element host;
    Text code;
    Text city;
    Text name;
    VpnServer server;
    for (const simdjson::dom::key_value_pair field : entry) {
        const Field which = fieldOf(field.key);
        if (which == 0)
            continue;
        if (seen & which)
            return std::nullopt;
        seen |= which;
        const element value = field.value;
        switch (which) {
        case idField: {
            Text id = textOf(value);
            if (!id.readable)
                return std::nullopt;
            server.id = std::move(id.text);
            break;
        }
        case ipField: {
            Text ip = textOf(value);
            if (!ip.readable)
                return std::nullopt;
            server.ip = std::move(ip.text);
            break;
        }
        case nameField:
            name = textOf(value);
            break;
        case cityField:
            city = textOf(value, &cities);
            break;
        case codeField:
            code = textOf(value, &codes);
            break;
        case hostField:
            // Only read when neither a city nor a name stands before it.
            host = value;
            break;
        case onlineField:
            server.online = !(value.is_bool() && !value.get_bool().value_unsafe());
            break;
        case wgField:
            server.supportsWireGuard = value.is_bool() && value.get_bool().value_unsafe();
            break;
        case latField:
            server.lat = coordinateOf(value);
            break;
        case lonField:
            server.lon = coordinateOf(value);
            break;
        }
    }
    if (!name.readable || !city.readable || !code.readable)
        return std::nullopt;

    // Upper-cased but deliberately not trimmed: the code is shown as given.
    server.countryCode = code.text.toUpper();
    server.country = countryFromCountryCode(server.countryCode);
    server.region = regionFromCountryCode(server.countryCode);

    QString cityText = std::move(city.text).trimmed();
    QString nameText = std::move(name.text).trimmed();
    if (cityText.isEmpty() || nameText.isEmpty()) {
        QString hostText;
        if (seen & hostField) {
            Text text = textOf(host);
            if (!text.readable)
                return std::nullopt;
            hostText = std::move(text.text).trimmed();
        }
        if (cityText.isEmpty())
            cityText = hostText;
        if (nameText.isEmpty())
            nameText = cityText;
    }
    server.name = std::move(nameText);
    server.city = std::move(cityText);
    return server;
}

} // namespace

std::optional<QList<VpnServer>> readServersFast(const QByteArray &body)
{
    // One parser per answer: the list arrives seldom, and a parser kept for
    // the next one would hold several times the body's size for good.
    simdjson::dom::parser parser;
    element root;
    if (parser.parse(body.constData(), std::size_t(body.size())).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    simdjson::dom::object top;
    if (root.get_object().get(top) != simdjson::SUCCESS)
        return std::nullopt;

    bool found = false;
    QList<VpnServer> servers;
    SharedTexts cities;
    SharedTexts codes(true);
    for (const simdjson::dom::key_value_pair field : top) {
        if (field.key != "servers")
            continue;
        if (found)
            return std::nullopt;
        found = true;
        if (field.value.is_null())
            continue;
        simdjson::dom::array entries;
        if (field.value.get_array().get(entries) != simdjson::SUCCESS)
            return std::nullopt;
        servers.reserve(qsizetype(entries.size()));
        for (const element entry : entries) {
            simdjson::dom::object object;
            if (entry.get_object().get(object) != simdjson::SUCCESS)
                continue;
            std::optional<VpnServer> server = serverOf(object, cities, codes);
            if (!server)
                return std::nullopt;
            servers.append(std::move(*server));
        }
    }
    return servers;
}

QList<VpnServer> parseServersBody(const QByteArray &body)
{
    if (std::optional<QList<VpnServer>> servers = readServersFast(body))
        return std::move(*servers);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return parseServers(document.isObject() ? document.object() : QJsonObject());
}

} // namespace Corvane
