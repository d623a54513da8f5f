#include "macvpnsafety.h"

#include "methodchannel.h"
#include "systemextensionactivator.h"
#include "tunnelconfigurations.h"
#include "tunnelprovidermanager.h"
#include "vpnconnection.h"
#include "hostchannels.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace Corvane;

using namespace std::chrono_literals;

namespace {

// Quitting never waits longer than this for the VPN preferences.
constexpr auto closeDownLimit = 3s;

bool isDown(VpnConnection::Status status)
{
    return status == VpnConnection::Status::Disconnected || status == VpnConnection::Status::Invalid;
}

void stop(const std::shared_ptr<TunnelProviderManager> &manager)
{
    if (VpnConnection *connection = manager->connection())
        connection->stopVpnTunnel();
}

} // namespace

MacVpnSafety &MacVpnSafety::shared()
{
    static MacVpnSafety instance;
    return instance;
}

MacVpnSafety::MacVpnSafety(QObject *parent)
    : QObject(parent)
{}

void MacVpnSafety::attach(HostMessenger *messenger, VpnPreferences *preferences, SystemExtensionActivator *activator)
{
    m_preferences = preferences;
    m_activator = activator;
    MethodChannel(channelName, messenger)
        .setMethodCallHandler(
            [self = QPointer<MacVpnSafety>(this)](const MethodCall &call, const MethodResult &result) {
                if (call.method == HostChannels::Mac::Method::quit) {
                    result.success();
                    // Let the reply go out before the close-down starts.
                    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
                    return;
                }
                if (call.method == HostChannels::Mac::Method::removeEverything) {
                    if (self)
                        self->removeEverything([result] { result.success(); });
                    return;
                }
                result.notImplemented();
            });
    housekeeping();
}

void MacVpnSafety::settings(std::function<void(const Managers &, const Managers &)> completion)
{
    if (!m_preferences) {
        TunnelConfigurations::post(this, [completion] { completion({}, {}); });
        return;
    }
    QPointer<MacVpnSafety> self(this);
    m_preferences->loadAllFromPreferences(
        [self, completion](const Managers &managers, const std::optional<SystemError> &error) {
            if (!self)
                return;
            // A failed load counts as no configurations at all.
            Managers ours;
            Managers strays;
            if (!error) {
                for (const auto &manager : managers) {
                    if (TunnelConfigurations::isOurs(*manager))
                        ours.append(manager);
                    else if (TunnelConfigurations::isStray(*manager))
                        strays.append(manager);
                }
            }
            TunnelConfigurations::post(self, [completion, ours, strays] { completion(ours, strays); });
        });
}

void MacVpnSafety::closeDown(std::function<void()> completion)
{
    // The waits below are tied to this run of the close-down, and end with it.
    auto *run = new QObject(this);
    auto open = std::make_shared<bool>(true);
    const auto finish = [run, open, completion] {
        if (!*open)
            return;
        *open = false;
        run->deleteLater();
        completion();
    };
    QTimer::singleShot(closeDownLimit, Qt::PreciseTimer, run, [finish] {
        qDebug() << "[Safety] close-down took too long; quitting anyway";
        finish();
    });
    settings([run, open, finish](const Managers &ours, const Managers &strays) {
        if (!*open)
            return;
        auto pending = std::make_shared<int>(0);
        const auto settled = [pending, finish] {
            if (--*pending == 0)
                finish();
        };
        int stopping = 0;
        for (const auto &manager : ours + strays) {
            // The tunnel is gone only once its provider says so: a tunnel
            // service keeps a tunnel that nobody stopped.
            if (VpnConnection *connection = manager->connection()) {
                connection->stopVpnTunnel();
                if (!isDown(connection->status())) {
                    ++*pending;
                    ++stopping;
                    auto waiting = std::make_shared<bool>(true);
                    connect(connection, &VpnConnection::statusChanged, run,
                            [waiting, settled](VpnConnection::Status status) {
                                if (!*waiting || !isDown(status))
                                    return;
                                *waiting = false;
                                settled();
                            });
                }
            }
            if (!manager->isOnDemandEnabled())
                continue;
            manager->setOnDemandEnabled(false);
            ++*pending;
            manager->saveToPreferences([run = QPointer<QObject>(run), settled](const std::optional<SystemError> &) {
                if (run)
                    TunnelConfigurations::post(run, settled);
            });
        }
        qDebug() << "[Safety] close-down: stopped" << (ours.size() + strays.size()) << "tunnel(s), saving"
                 << (*pending - stopping) << "on-demand change(s), waiting for" << stopping << "to go down";
        if (*pending == 0)
            finish();
    });
}

void MacVpnSafety::housekeeping()
{
    settings([](const Managers &ours, const Managers &strays) {
        for (const auto &stray : strays) {
            qDebug().noquote() << "[Safety] removing a leftover configuration of"
                               << stray->tunnelProtocol()->providerBundleIdentifier.left(200);
            stop(stray);
            stray->removeFromPreferences([](const std::optional<SystemError> &) {});
        }
        for (const auto &manager : ours) {
            TunnelProviderProtocol protocol = *manager->tunnelProtocol();
            if (!protocol.includeAllNetworks)
                continue;
            qDebug() << "[Safety] turning off include-all-networks";
            protocol.includeAllNetworks = false;
            manager->setTunnelProtocol(protocol);
            manager->saveToPreferences([](const std::optional<SystemError> &) {});
        }
    });
}

void MacVpnSafety::removeEverything(std::function<void()> completion)
{
    settings([this, completion](const Managers &ours, const Managers &strays) {
        auto pending = std::make_shared<int>(0);
        const auto deactivate = [this, completion] {
            if (m_activator)
                m_activator->deactivate();
            completion();
        };
        for (const auto &manager : ours + strays) {
            stop(manager);
            ++*pending;
            manager->removeFromPreferences([this, pending, deactivate](const std::optional<SystemError> &) {
                TunnelConfigurations::post(this, [pending, deactivate] {
                    if (--*pending == 0)
                        deactivate();
                });
            });
        }
        qDebug() << "[Safety] removing" << *pending << "configuration(s) and the system extension";
        if (*pending == 0)
            deactivate();
    });
}
