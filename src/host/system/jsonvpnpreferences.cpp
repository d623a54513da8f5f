#include "jsonvpnpreferences.h"

#include "tunnelprovidermanager.h"

#include <QDebug>
#include <QTimer>

namespace {

qsizetype indexOf(const QList<VpnConfiguration> &configurations, const QUuid &identifier)
{
    for (qsizetype i = 0; i < configurations.size(); ++i) {
        if (configurations.at(i).identifier == identifier)
            return i;
    }
    return -1;
}

} // namespace

JsonVpnPreferences::JsonVpnPreferences(std::unique_ptr<VpnPreferencesStore> store, TunnelProviderFactory &factory,
                                       QObject *parent)
    : VpnPreferences(parent)
    , m_store(std::move(store))
    , m_factory(factory)
{
    const VpnPreferencesStore::ReadResult stored = m_store->read();
    if (!stored.error)
        m_saved = stored.configurations;
}

JsonVpnPreferences::~JsonVpnPreferences()
{
    // Connections (and their providers) go before the factory they use.
    qDeleteAll(m_connections);
}

ProviderVpnConnection *JsonVpnPreferences::providerConnection(const QUuid &identifier)
{
    if (auto *existing = m_connections.value(identifier))
        return existing;
    auto *connection = new ProviderVpnConnection(identifier, m_factory, this);
    m_connections.insert(identifier, connection);
    connection->setKeySource(m_keySource);
    connect(connection, &ProviderVpnConnection::aboutToStart, this, &JsonVpnPreferences::stopOthers);
    const qsizetype index = indexOf(m_saved, identifier);
    if (index >= 0)
        connection->setConfiguration(m_saved.at(index));
    return connection;
}

void JsonVpnPreferences::setPrivateKeySource(DeviceKeyReference::Source source)
{
    m_keySource = std::move(source);
    for (ProviderVpnConnection *connection : std::as_const(m_connections))
        connection->setKeySource(m_keySource);
}

void JsonVpnPreferences::adoptRunningTunnels()
{
    for (const VpnConfiguration &configuration : std::as_const(m_saved))
        providerConnection(configuration.identifier);
    m_factory.endUnclaimed();
}

std::shared_ptr<TunnelProviderManager> JsonVpnPreferences::createManager()
{
    VpnConfiguration configuration;
    configuration.identifier = QUuid::createUuid();
    return std::make_shared<TunnelProviderManager>(this, configuration);
}

void JsonVpnPreferences::loadAllFromPreferences(LoadAllCompletion completion)
{
    const VpnPreferencesStore::ReadResult stored = m_store->read();
    if (stored.error) {
        deliver([completion, error = stored.error] { completion({}, error); });
        return;
    }
    remember(stored.configurations);
    Managers managers;
    for (const VpnConfiguration &configuration : stored.configurations)
        managers.append(std::make_shared<TunnelProviderManager>(this, configuration));
    deliver([completion, managers] { completion(managers, std::nullopt); });
}

void JsonVpnPreferences::saveToPreferences(const std::shared_ptr<TunnelProviderManager> &manager, Completion completion)
{
    VpnPreferencesStore::ReadResult stored = m_store->read();
    if (stored.error) {
        deliver([completion, error = stored.error] { completion(error); });
        return;
    }
    const VpnConfiguration configuration = manager->configuration();
    const qsizetype index = indexOf(stored.configurations, configuration.identifier);
    if (index >= 0) {
        stored.configurations[index] = configuration;
    } else {
        if (m_approver && !m_approver(configuration)) {
            qDebug() << "[System] the new VPN configuration was not allowed";
            deliver([completion] {
                completion(
                    SystemError::vpn(SystemError::ConfigurationReadWriteFailed, QStringLiteral("permission denied")));
            });
            return;
        }
        stored.configurations.append(configuration);
    }
    if (const auto error = m_store->write(stored.configurations)) {
        deliver([completion, error] { completion(error); });
        return;
    }
    remember(stored.configurations);
    deliver([completion] { completion(std::nullopt); });
}

void JsonVpnPreferences::loadFromPreferences(const std::shared_ptr<TunnelProviderManager> &manager,
                                             Completion completion)
{
    const VpnPreferencesStore::ReadResult stored = m_store->read();
    if (stored.error) {
        deliver([completion, error = stored.error] { completion(error); });
        return;
    }
    remember(stored.configurations);
    const qsizetype index = indexOf(stored.configurations, manager->identifier());
    if (index < 0) {
        deliver([completion] {
            completion(SystemError::vpn(SystemError::ConfigurationInvalid,
                                        QStringLiteral("The VPN configuration does not exist.")));
        });
        return;
    }
    // The manager's fields change when the completion runs, not before.
    deliver([completion, manager, configuration = stored.configurations.at(index)] {
        manager->setConfiguration(configuration);
        completion(std::nullopt);
    });
}

void JsonVpnPreferences::removeFromPreferences(const std::shared_ptr<TunnelProviderManager> &manager,
                                               Completion completion)
{
    VpnPreferencesStore::ReadResult stored = m_store->read();
    if (stored.error) {
        deliver([completion, error = stored.error] { completion(error); });
        return;
    }
    const qsizetype index = indexOf(stored.configurations, manager->identifier());
    if (index >= 0) {
        stored.configurations.removeAt(index);
        if (const auto error = m_store->write(stored.configurations)) {
            deliver([completion, error] { completion(error); });
            return;
        }
    }
    remember(stored.configurations);
    deliver([completion] { completion(std::nullopt); });
}

void JsonVpnPreferences::deliver(std::function<void()> completion)
{
    QTimer::singleShot(m_latency, this, std::move(completion));
}

void JsonVpnPreferences::remember(const QList<VpnConfiguration> &configurations)
{
    if (configurations == m_saved)
        return;
    m_saved = configurations;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        const qsizetype index = indexOf(m_saved, it.key());
        it.value()->setConfiguration(index >= 0 ? std::optional<VpnConfiguration>(m_saved.at(index)) : std::nullopt);
    }
    Q_EMIT configurationsChanged();
}

void JsonVpnPreferences::stopOthers(const QUuid &starting)
{
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (it.key() != starting)
            it.value()->stopVpnTunnel();
    }
}
