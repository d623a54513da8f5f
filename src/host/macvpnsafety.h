#pragma once

#include "vpnpreferences.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include "hostchannels.h"

namespace Corvane {
class HostMessenger;
}
class SystemExtensionActivator;

// Two safety nets around the tunnel, for the whole run of the process: at
// start it removes configurations left by earlier builds and turns off the
// include-all-networks flag; at quit it stops every tunnel of the application
// and turns connect-on-demand off before the process may end. Answers the
// "app.corvane.client/mac" channel ("quit", "removeEverything").
class MacVpnSafety : public QObject
{
    Q_OBJECT

public:
    static inline const QString &channelName = Corvane::HostChannels::Mac::name;

    using Managers = VpnPreferences::Managers;

    static MacVpnSafety &shared();

    // Tests make their own; the process uses shared().
    explicit MacVpnSafety(QObject *parent = nullptr);

    // Registers the mac channel and runs the start-up housekeeping. Without
    // preferences there is nothing to look after.
    void attach(Corvane::HostMessenger *messenger, VpnPreferences *preferences = nullptr,
                SystemExtensionActivator *activator = nullptr);

    // Our configurations and the strays, in their stored order, on the main thread.
    void settings(std::function<void(const Managers &ours, const Managers &strays)> completion);
    // Stops every tunnel and saves on-demand off; the completion runs once
    // every tunnel is down and the saves completed, or after closeDownLimit,
    // whichever comes first.
    void closeDown(std::function<void()> completion);
    void housekeeping();
    void removeEverything(std::function<void()> completion);

private:
    QPointer<VpnPreferences> m_preferences;
    QPointer<SystemExtensionActivator> m_activator;
};
