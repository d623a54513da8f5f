#include "ondemandmonitor.h"

#include "jsonvpnpreferences.h"

#include <QDebug>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

// The first retry after a loss comes quickly, later ones back off.
constexpr int reconnectDelayMs = 1000;
constexpr int maximumReconnectDelayMs = 30000;

bool isArmed(const VpnConfiguration &configuration)
{
    return configuration.enabled && configuration.tunnelProtocol && configuration.onDemandConnects();
}

} // namespace

OnDemandMonitor::OnDemandMonitor(JsonVpnPreferences &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
{
    connect(&m_preferences, &JsonVpnPreferences::configurationsChanged, this, &OnDemandMonitor::evaluate);
    // What was armed before this process started comes back up now.
    QMetaObject::invokeMethod(this, &OnDemandMonitor::evaluate, Qt::QueuedConnection);
}

void OnDemandMonitor::evaluate()
{
    QSet<QUuid> present;
    for (const VpnConfiguration &configuration : m_preferences.savedConfigurations()) {
        const QUuid identifier = configuration.identifier;
        present.insert(identifier);
        ProviderVpnConnection *connection = m_preferences.providerConnection(identifier);
        Entry &entry = m_entries[identifier];
        if (!m_watched.contains(identifier)) {
            m_watched.insert(identifier);
            connect(connection, &VpnConnection::statusChanged, this,
                    [this, identifier](VpnConnection::Status status) { onStatusChanged(identifier, status); });
        }
        if (entry.refused && !(*entry.refused == configuration))
            entry.refused.reset(); // saved anew: worth another try
        const bool armed = isArmed(configuration);
        const bool newlyArmed = armed && !entry.armed;
        entry.armed = armed;
        if (newlyArmed) {
            entry.suspended = false;
            entry.failures = 0;
        }
        if (!armed) {
            if (entry.retry)
                entry.retry->stop();
            continue;
        }
        if (!entry.suspended && !entry.refused && connection->status() == VpnConnection::Status::Disconnected
            && !(entry.retry && entry.retry->isActive())) {
            scheduleStart(identifier, 0);
        }
    }
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        delete it->retry;
        it = m_entries.erase(it);
    }
}

void OnDemandMonitor::onStatusChanged(const QUuid &identifier, VpnConnection::Status status)
{
    auto it = m_entries.find(identifier);
    if (it == m_entries.end())
        return;
    Entry &entry = *it;
    switch (status) {
    case VpnConnection::Status::Connecting:
        entry.suspended = false;
        break;
    case VpnConnection::Status::Connected:
        entry.failures = 0;
        break;
    case VpnConnection::Status::Disconnected: {
        if (!entry.armed)
            break;
        auto *connection = m_preferences.providerConnection(identifier);
        if (connection->lastStopWasRequested()) {
            entry.suspended = true;
            break;
        }
        if (entry.suspended)
            break;
        ++entry.failures;
        const int delay = retryDelayMs(entry.failures);
        qDebug() << "[OnDemand] the tunnel is down; reconnecting in" << delay << "ms";
        scheduleStart(identifier, delay);
        break;
    }
    default:
        break;
    }
}

void OnDemandMonitor::scheduleStart(const QUuid &identifier, int delayMs)
{
    Entry &entry = m_entries[identifier];
    if (!entry.retry) {
        entry.retry = new QTimer(this);
        entry.retry->setSingleShot(true);
        connect(entry.retry, &QTimer::timeout, this, [this, identifier] { startNow(identifier); });
    }
    entry.retry->start(delayMs);
}

void OnDemandMonitor::startNow(const QUuid &identifier)
{
    auto it = m_entries.find(identifier);
    if (it == m_entries.end() || !it->armed || it->suspended || it->refused)
        return;
    ProviderVpnConnection *connection = m_preferences.providerConnection(identifier);
    if (connection->status() != VpnConnection::Status::Disconnected)
        return;
    qDebug() << "[OnDemand] connect-on-demand is starting the tunnel";
    if (const auto error = connection->startVpnTunnel({})) {
        qDebug().noquote() << "[OnDemand] the tunnel could not be started:" << error->localizedDescription;
        if (error->domain == SystemError::vpnDomain && error->code == SystemError::ConfigurationInvalid) {
            qDebug() << "[OnDemand] the configuration is not valid; no more tries until it is saved again";
            it->refused = savedConfiguration(identifier);
            return;
        }
        ++it->failures;
        scheduleStart(identifier, retryDelayMs(it->failures));
    }
}

std::optional<VpnConfiguration> OnDemandMonitor::savedConfiguration(const QUuid &identifier) const
{
    for (const VpnConfiguration &configuration : m_preferences.savedConfigurations()) {
        if (configuration.identifier == identifier)
            return configuration;
    }
    return std::nullopt;
}

int OnDemandMonitor::retryDelayMs(int failures) const
{
    const int doublings = std::clamp(failures - 1, 0, 5);
    return std::min(reconnectDelayMs << doublings, maximumReconnectDelayMs);
}
