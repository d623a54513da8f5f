#pragma once

#include "models/vpnserver.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace Corvane {

class PreferencesStore;

// What the VPN service keeps in the preferences so that a tunnel that
// outlives the application is shown as it was after a restart: the server,
// the start time and the tunnel address, plus the last known real address.
// Every call does nothing without a store.
class ConnectionRecord
{
public:
    explicit ConnectionRecord(PreferencesStore *preferences)
        : m_preferences(preferences)
    {}

    void save(const VpnServer &server, const QDateTime &since);
    void saveTunnelAddress(const QString &address);
    void clear();

    // The connected server, else the last one chosen.
    std::optional<VpnServer> server() const;
    std::optional<QDateTime> since() const;
    QString tunnelAddress() const;

    QString realIp() const;
    void saveRealIp(const QString &ip);

private:
    std::optional<VpnServer> storedServer(const QString &key) const;

    PreferencesStore *m_preferences;
};

} // namespace Corvane
