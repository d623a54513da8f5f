#include "simulatedtunnelproviderfactory.h"

#include "simulatedtunnelprovider.h"
#include "wireguardproviderconfiguration.h"

#include <QDebug>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 maximumControlFileSize = 4096;

} // namespace

SimulatedTunnelProviderFactory::SimulatedTunnelProviderFactory(QString providerBundleIdentifier,
                                                               QString sharedDefaultsDirectory,
                                                               SimulatedTunnelBehaviour behaviour,
                                                               QString controlFilePath)
    : m_providerBundleIdentifier(std::move(providerBundleIdentifier))
    , m_sharedDefaultsDirectory(std::move(sharedDefaultsDirectory))
    , m_behaviour(std::move(behaviour))
    , m_controlFilePath(std::move(controlFilePath))
{}

bool SimulatedTunnelProviderFactory::canRun(const QString &providerBundleIdentifier) const
{
    return providerBundleIdentifier == m_providerBundleIdentifier;
}

SimulatedTunnelBehaviour SimulatedTunnelProviderFactory::behaviour() const
{
    if (m_controlFilePath.isEmpty())
        return m_behaviour;
    // Read on the UI thread at every connect: a fifo or a device planted
    // there must not block it, and a link is never followed.
    const int fd =
        ::open(QFile::encodeName(m_controlFilePath).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return m_behaviour;
    struct stat status = {};
    QFile control;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !control.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        qDebug().noquote() << "[Tunnel] ignoring the simulated tunnel's control file: not a regular file";
        ::close(fd);
        return m_behaviour;
    }
    return SimulatedTunnelBehaviour::parse(QString::fromUtf8(control.read(maximumControlFileSize)));
}

TunnelProviderFactory::Created SimulatedTunnelProviderFactory::createProvider(const TunnelProviderProtocol &protocol)
{
    const Checked checked = checkedConfiguration(protocol);
    if (!checked.configuration)
        return {nullptr, checked.error};
    const WireGuardProviderConfiguration &configuration = *checked.configuration;
    const SimulatedTunnelBehaviour current = behaviour();
    const bool startFails = current.failReconnect && m_tunnelDropped;
    auto provider =
        std::make_unique<SimulatedTunnelProvider>(configuration, current, m_sharedDefaultsDirectory, startFails);
    QObject::connect(provider.get(), &SimulatedTunnelProvider::dropped, provider.get(),
                     [this] { m_tunnelDropped = true; });
    return {std::move(provider), std::nullopt};
}
