#pragma once

#include "vpnconfiguration.h"
#include "vpnconnection.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <optional>

class JsonVpnPreferences;
class QTimer;

// Connect-on-demand as the system does it: while a configuration's on-demand
// is on and every rule connects, the tunnel is brought up when it is down,
// at start-up and after it was lost. A stop that someone asked for is
// honoured until on-demand is armed again or the tunnel is started again. A
// configuration the provider refuses as invalid is not retried until it
// changes.
class OnDemandMonitor : public QObject
{
    Q_OBJECT

public:
    explicit OnDemandMonitor(JsonVpnPreferences &preferences, QObject *parent = nullptr);

private:
    struct Entry
    {
        bool armed = false;
        bool suspended = false; // stopped on request while armed
        // The provider refused this configuration as it is: retrying it
        // cannot help, so it waits until the configuration is saved anew.
        std::optional<VpnConfiguration> refused;
        int failures = 0;
        QTimer *retry = nullptr;
    };

    void evaluate();
    void onStatusChanged(const QUuid &identifier, VpnConnection::Status status);
    void scheduleStart(const QUuid &identifier, int delayMs);
    void startNow(const QUuid &identifier);
    int retryDelayMs(int failures) const;
    std::optional<VpnConfiguration> savedConfiguration(const QUuid &identifier) const;

    JsonVpnPreferences &m_preferences;
    QHash<QUuid, Entry> m_entries;
    // Connections live as long as the preferences; watch each one once.
    QSet<QUuid> m_watched;
};
