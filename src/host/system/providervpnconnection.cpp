#include "providervpnconnection.h"

#include <QDebug>
#include <QPointer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A provider that does not finish stopping within this time is torn down
// anyway, as the system ends an extension that hangs.
constexpr auto providerStopLimit = 10s;

} // namespace

ProviderVpnConnection::ProviderVpnConnection(const QUuid &identifier, TunnelProviderFactory &factory, QObject *parent)
    : VpnConnection(parent)
    , m_identifier(identifier)
    , m_factory(factory)
{
    m_stopLimit.setSingleShot(true);
    m_stopLimit.setInterval(providerStopLimit);
    connect(&m_stopLimit, &QTimer::timeout, this, [this] {
        qDebug().noquote() << "[VPN]" << name() << "provider did not stop in time; tearing it down";
        finishStop();
    });
}

ProviderVpnConnection::~ProviderVpnConnection() = default;

void ProviderVpnConnection::setConfiguration(const std::optional<VpnConfiguration> &configuration)
{
    m_configuration = configuration;
    if (!configuration) {
        if (m_provider) {
            m_stopRequested = true;
            m_provider->stopTunnel([] {});
            discardProvider();
        }
        m_connectedDate.reset();
        setStatus(Status::Invalid);
        return;
    }
    if (m_status == Status::Invalid) {
        if (!adoptRunningTunnel())
            setStatus(Status::Disconnected);
    } else if (!configuration->enabled && isActive())
        stopVpnTunnel();
}

std::optional<SystemError> ProviderVpnConnection::startVpnTunnel(const QVariantMap &options)
{
    if (!m_configuration) {
        return SystemError::vpn(SystemError::ConfigurationInvalid,
                                QStringLiteral("The VPN configuration has not been saved."));
    }
    if (!m_configuration->enabled)
        return SystemError::vpn(SystemError::ConfigurationDisabled,
                                QStringLiteral("The VPN configuration is disabled."));
    if (!m_configuration->tunnelProtocol) {
        return SystemError::vpn(SystemError::ConfigurationInvalid,
                                QStringLiteral("The VPN configuration has no tunnel provider."));
    }
    if (isActive())
        return std::nullopt;
    if (m_status == Status::Disconnecting)
        finishStop();

    const TunnelProviderProtocol &protocol = *m_configuration->tunnelProtocol;
    if (!m_factory.canRun(protocol.providerBundleIdentifier))
        return m_factory.createProvider(protocol).error;
    if (!m_keySource
        || !DeviceKeyReference::refersToDeviceKey(protocol.providerConfiguration.value_or(QVariantMap()))) {
        TunnelProviderFactory::Created created = m_factory.createProvider(protocol);
        if (!created.provider)
            return created.error;
        Q_EMIT aboutToStart(m_identifier);
        beginStart();
        run(std::move(created.provider), options);
        return std::nullopt;
    }
    // The saved configuration names the device key: read it for this start
    // only. Everything else is checked now, so a bad configuration still
    // fails at once.
    if (const auto checked = WireGuardProviderConfiguration::parse(
            DeviceKeyReference::withStandInKey(protocol.providerConfiguration.value_or(QVariantMap())));
        !checked) {
        qDebug().noquote() << "[Tunnel] refusing to start:" << checked.error();
        return SystemError::vpn(SystemError::ConfigurationInvalid, checked.error());
    }
    Q_EMIT aboutToStart(m_identifier);
    beginStart();
    const quint64 generation = m_generation;
    QPointer<ProviderVpnConnection> self(this);
    m_keySource([self, generation, protocol, options](const std::optional<QByteArray> &key) {
        if (!self || self->m_generation != generation || self->m_status != Status::Connecting)
            return;
        if (!key) {
            self->onStarted(SystemError::vpn(SystemError::ConnectionFailed,
                                             QStringLiteral("The WireGuard key could not be read from the keychain")));
            return;
        }
        TunnelProviderProtocol filled = protocol;
        filled.providerConfiguration =
            DeviceKeyReference::withKey(protocol.providerConfiguration.value_or(QVariantMap()), *key);
        TunnelProviderFactory::Created created = self->m_factory.createProvider(filled);
        if (!created.provider)
            return self->onStarted(created.error);
        self->run(std::move(created.provider), options);
    });
    return std::nullopt;
}

void ProviderVpnConnection::beginStart()
{
    m_stopRequested = false;
    m_lastError.reset();
    ++m_generation;
    setStatus(Status::Connecting);
}

void ProviderVpnConnection::run(std::unique_ptr<TunnelProvider> provider, const QVariantMap &options)
{
    attach(std::move(provider));
    const quint64 generation = m_generation;
    QPointer<ProviderVpnConnection> self(this);
    m_provider->startTunnel(options, [self, generation](const std::optional<SystemError> &error) {
        if (self && self->m_generation == generation)
            self->onStarted(error);
    });
}

void ProviderVpnConnection::attach(std::unique_ptr<TunnelProvider> provider)
{
    m_provider = std::move(provider);
    m_stopRequested = false;
    m_lastError.reset();
    connect(m_provider.get(), &TunnelProvider::tunnelCancelled, this, &ProviderVpnConnection::onCancelled);
    connect(m_provider.get(), &TunnelProvider::reassertingChanged, this, [this](bool reasserting) {
        if (m_status == Status::Connected || m_status == Status::Reasserting)
            setStatus(reasserting ? Status::Reasserting : Status::Connected);
    });
}

bool ProviderVpnConnection::adoptRunningTunnel()
{
    if (!m_configuration->enabled || !m_configuration->tunnelProtocol)
        return false;
    // A tunnel taken over is only watched and stopped, never started again by
    // its provider: the device key is not read for it (the fingerprint that
    // finds it leaves the key out).
    TunnelProviderProtocol protocol = *m_configuration->tunnelProtocol;
    if (DeviceKeyReference::refersToDeviceKey(protocol.providerConfiguration.value_or(QVariantMap())))
        protocol.providerConfiguration = DeviceKeyReference::withStandInKey(*protocol.providerConfiguration);
    auto adopted = m_factory.adoptRunning(protocol);
    if (!adopted)
        return false;
    qDebug().noquote() << "[VPN]" << name() << "tunnel has been running since"
                       << adopted->connectedDate.toString(Qt::ISODate);
    attach(std::move(adopted->provider));
    m_connectedDate = adopted->connectedDate;
    setStatus(Status::Connected);
    return true;
}

void ProviderVpnConnection::onStarted(const std::optional<SystemError> &error)
{
    if (m_status != Status::Connecting)
        return;
    if (error) {
        qDebug().noquote() << "[VPN]" << name() << "tunnel did not start:" << error->localizedDescription;
        m_lastError = error;
        discardProvider();
        setStatus(Status::Disconnected);
        return;
    }
    m_connectedDate = QDateTime::currentDateTimeUtc();
    setStatus(Status::Connected);
}

void ProviderVpnConnection::onCancelled(const SystemError &error)
{
    if (!isActive())
        return;
    qDebug().noquote() << "[VPN]" << name() << "tunnel was lost:" << error.localizedDescription;
    ++m_generation;
    m_lastError = error;
    m_stopRequested = false;
    discardProvider();
    m_connectedDate.reset();
    setStatus(Status::Disconnected);
}

void ProviderVpnConnection::stopVpnTunnel()
{
    if (!isActive()) {
        m_factory.releaseHeld();
        return;
    }
    m_stopRequested = true;
    if (!m_provider) { // still reading the key
        finishStop();
        return;
    }
    setStatus(Status::Disconnecting);
    const quint64 generation = ++m_generation;
    m_stopLimit.start();
    QPointer<ProviderVpnConnection> self(this);
    m_provider->stopTunnel([self, generation] {
        if (self && self->m_generation == generation)
            self->finishStop();
    });
}

void ProviderVpnConnection::finishStop()
{
    ++m_generation;
    m_stopLimit.stop();
    discardProvider();
    m_connectedDate.reset();
    setStatus(m_configuration ? Status::Disconnected : Status::Invalid);
}

void ProviderVpnConnection::discardProvider()
{
    // The provider may be inside one of its own callbacks right now.
    if (m_provider) {
        m_provider->disconnect(this);
        m_provider.release()->deleteLater();
    }
}

bool ProviderVpnConnection::offersProviderMessages() const
{
    return m_configuration && m_configuration->tunnelProtocol;
}

std::optional<SystemError> ProviderVpnConnection::sendProviderMessage(const QByteArray &message,
                                                                      ResponseHandler handler)
{
    if (!m_provider || !isActive())
        return SystemError::vpn(SystemError::ConnectionFailed, QStringLiteral("The VPN session is not running."));
    QPointer<ProviderVpnConnection> self(this);
    m_provider->handleAppMessage(message, [self, handler](const std::optional<QByteArray> &response) {
        if (!self)
            return;
        // Answers never arrive inside the call that sent the message.
        QMetaObject::invokeMethod(
            self.data(), [handler, response] { handler(response); }, Qt::QueuedConnection);
    });
    return std::nullopt;
}

void ProviderVpnConnection::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    qDebug().noquote() << "[VPN]" << name() << "status:" << statusName(status);
    Q_EMIT statusChanged(status);
}

bool ProviderVpnConnection::isActive() const
{
    return m_status == Status::Connecting || m_status == Status::Connected || m_status == Status::Reasserting;
}

QString ProviderVpnConnection::name() const
{
    const QString description = m_configuration ? m_configuration->localizedDescription : QString();
    return QStringLiteral("\"%1\"").arg(description.isEmpty() ? m_identifier.toString(QUuid::WithoutBraces)
                                                              : description.left(80));
}
