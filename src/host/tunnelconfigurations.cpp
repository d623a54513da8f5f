#include "tunnelconfigurations.h"

#include "tunnelprovidermanager.h"

#include <QPointer>

namespace TunnelConfigurations {

void post(QObject *context, std::function<void()> fn)
{
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void loadOurs(VpnPreferences *preferences, QObject *context, ManagerCompletion completion)
{
    if (!preferences) {
        post(context, [completion] {
            completion(nullptr,
                       SystemError::vpn(SystemError::ConfigurationUnknown,
                                        QStringLiteral("The VPN preferences are not available.")));
        });
        return;
    }
    // System completions may run on any thread: hop before looking.
    QPointer<QObject> target(context);
    preferences->loadAllFromPreferences(
        [target, completion](const VpnPreferences::Managers &managers, const std::optional<SystemError> &error) {
            if (!target)
                return;
            post(target, [managers, error, completion] {
                if (error)
                    return completion(nullptr, error);
                for (const auto &manager : managers) {
                    if (isOurs(*manager))
                        return completion(manager, std::nullopt);
                }
                completion(nullptr, std::nullopt);
            });
        });
}

bool isOurs(const TunnelProviderManager &manager)
{
    const auto &protocol = manager.tunnelProtocol();
    return protocol && protocol->providerBundleIdentifier == providerBundleIdentifier;
}

bool isStray(const TunnelProviderManager &manager)
{
    const auto &protocol = manager.tunnelProtocol();
    return protocol && protocol->providerBundleIdentifier.startsWith(applicationIdentifier)
        && protocol->providerBundleIdentifier != providerBundleIdentifier;
}

bool isWireGuard(const TunnelProviderManager &manager)
{
    const auto &protocol = manager.tunnelProtocol();
    if (!protocol || !protocol->providerConfiguration)
        return false;
    const QVariant value = protocol->providerConfiguration->value(QStringLiteral("protocol"));
    return value.typeId() == QMetaType::QString && value.toString() == QLatin1String("wireguard");
}

} // namespace TunnelConfigurations
