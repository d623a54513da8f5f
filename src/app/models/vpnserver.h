#pragma once

#include "corvaneappexport.h"
#include "serverregion.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <optional>

namespace Corvane {

// One server of the provider's catalogue. An immutable value: change it
// with copyWith().
struct CORVANE_APP_TESTS_EXPORT VpnServer
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString country MEMBER country)
    Q_PROPERTY(QString countryCode MEMBER countryCode)
    Q_PROPERTY(QString city MEMBER city)
    Q_PROPERTY(QString ip MEMBER ip)
    Q_PROPERTY(Corvane::ServerRegions::ServerRegion region MEMBER region)
    Q_PROPERTY(int latency MEMBER latency)
    Q_PROPERTY(bool online MEMBER online)
    Q_PROPERTY(bool supportsWireGuard MEMBER supportsWireGuard)
    Q_PROPERTY(QString place READ place)
    Q_PROPERTY(QString placeShort READ placeShort)
    Q_PROPERTY(QString flagEmoji READ flagEmoji)

public:
    QString id;
    QString name;
    QString country;     // English name
    QString countryCode; // ISO 3166 alpha-2, upper case, or empty
    QString city;        // the host name when the backend gives no city
    QString ip;          // probed for latency; empty when unknown
    ServerRegion region = ServerRegion::europe;
    int latency = 0; // milliseconds, 0 = not measured
    // The two flags side by side: a catalogue holds this record many times.
    bool online = true;
    bool supportsWireGuard = false;
    std::optional<double> lat;
    std::optional<double> lon;

    // "City, Country", or just the city when the two are the same or the
    // country is unknown.
    QString place() const;
    // Like place(), with the country code in place of the country name.
    QString placeShort() const;
    // The country code as regional indicator symbols.
    QString flagEmoji() const;

    // Reads a record written by toJson(); no server when the value is not an
    // object or has no id or name. The backend's list goes through
    // parseServers() instead.
    static std::optional<VpnServer> fromJson(const QJsonValue &value);
    // Latency and online state are run-time values and not written.
    QJsonObject toJson() const;

    VpnServer copyWith(int latency) const;

    bool operator==(const VpnServer &) const = default;
};

} // namespace Corvane

Q_DECLARE_METATYPE(Corvane::VpnServer)
