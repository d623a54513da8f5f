#pragma once

#include "methodcall.h"
#include "methodresult.h"
#include "systemerror.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include "hostchannels.h"

namespace Corvane {
class HostMessenger;
}
class TunnelProviderManager;
class VpnPreferences;

// Answers "app.corvane.client/vpn": connect-on-demand, the kill-switch flag,
// blocking reconnects and removing the tunnel configuration. Every success
// reply is the state map after the operation; the truth lives in the VPN
// preferences and the shared defaults, so every call loads afresh.
class VpnControlChannel : public QObject
{
    Q_OBJECT

public:
    static inline const QString &channelName = Corvane::HostChannels::VpnControl::name;

    // killSwitchEnforceable: tunnels run where the kill switch is enforced
    // (the tunnel service), so the state reports what they enforce.
    VpnControlChannel(Corvane::HostMessenger *messenger, VpnPreferences *preferences, QString sharedDefaultsDirectory,
                      bool killSwitchEnforceable = false, QObject *parent = nullptr);

    void handle(const Corvane::MethodCall &call, const Corvane::MethodResult &result);

private:
    using Manager = std::shared_ptr<TunnelProviderManager>;

    void setOnDemand(bool enabled, const Corvane::MethodResult &result);
    void setKillSwitch(bool enabled, const Corvane::MethodResult &result);
    void blockReconnects(const Corvane::MethodResult &result);
    void removeConfiguration(const Corvane::MethodResult &result);

    // Loads our configuration; a load error is answered here.
    void withManager(const Corvane::MethodResult &result, std::function<void(const Manager &)> next);
    void save(const Corvane::MethodResult &result, const Manager &manager);
    void succeed(const Corvane::MethodResult &result, const Manager &manager) const;
    static void fail(const Corvane::MethodResult &result, const SystemError &error);

    QPointer<VpnPreferences> m_preferences;
    QString m_sharedDefaultsDirectory;
    bool m_killSwitchEnforceable = false;
};
