#pragma once

#include "devicekeystore.h"
#include "methodcall.h"
#include "methodresult.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include "hostchannels.h"

namespace Corvane {
class HostMessenger;
}
class SystemExtensionActivator;
class TunnelProviderManager;
class VpnPreferences;

// Answers "app.corvane.client/wireguard": the device key, the WireGuard
// tunnel configuration in the VPN preferences, starting and stopping the
// tunnel and its statistics.
class WireGuardChannel : public QObject
{
    Q_OBJECT

public:
    static inline const QString &channelName = Corvane::HostChannels::WireGuard::name;

    WireGuardChannel(Corvane::HostMessenger *messenger, VpnPreferences *preferences, DeviceKeyStore *keys,
                     SystemExtensionActivator *activator, QObject *parent = nullptr);

    void handle(const Corvane::MethodCall &call, const Corvane::MethodResult &result);

    // The provider configuration the tunnel provider reads, built from the
    // connect arguments; it names the device key instead of holding it.
    static QVariantMap providerConfiguration(const QVariantMap &arguments);
    // The endpoint text up to its last colon (the whole text without one).
    static QString serverAddress(const QString &endpoint);
    // The statistics map of a "WG_STATS" answer, or none when it is not
    // three numbers.
    static std::optional<QVariantMap> parseStatistics(const std::optional<QByteArray> &response);

private:
    using Manager = std::shared_ptr<TunnelProviderManager>;

    void withPrivateKey(std::function<void(const DeviceKeyStore::Outcome &)> next);
    void connectTunnel(const QVariantMap &arguments, const Corvane::MethodResult &result);
    void saveAndStart(const Manager &manager, const Corvane::MethodResult &result);
    void disconnectTunnel(const Manager &manager, const Corvane::MethodResult &result);
    void waitUntilDown(const Manager &manager, int attempts, std::function<void()> step);
    void stats(const Manager &manager, const Corvane::MethodResult &result, bool untilHandshake);
    void forget(const Manager &manager, const Corvane::MethodResult &result);

    static void answer(const Corvane::MethodResult &result, const QVariant &value);
    static void fail(const Corvane::MethodResult &result, const SystemError &error);
    // The error reply for a failure of the system or of our own files.
    static void replyError(const Corvane::MethodResult &result, const SystemError &error);

    QPointer<VpnPreferences> m_preferences;
    QPointer<DeviceKeyStore> m_keys;
    QPointer<SystemExtensionActivator> m_activator;
};
