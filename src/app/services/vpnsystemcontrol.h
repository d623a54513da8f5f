#pragma once

#include "corvaneappexport.h"
#include "core/platform/vpncontrolkind.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace Corvane {

// Snapshot of the system's VPN configuration. An immutable value.
struct CORVANE_APP_TESTS_EXPORT VpnSystemState
{
    bool configInstalled = false;
    bool onDemand = false;                   // connect-on-demand armed
    bool killSwitch = false;                 // include-all-networks set on the configuration
    bool killSwitchWanted = false;           // the user's recorded wish
    std::optional<QString> status;           // the system's connection status text
    std::optional<QDateTime> connectedSince; // local time
    std::optional<bool> alwaysOn;            // not sent by this host
    std::optional<bool> lockdown;            // not sent by this host
    bool hasVpnSettings = false;             // not sent by this host
    std::optional<QString> failure;          // "handshake", "credentials" or the extension's reason

    // Reads the host's state map; anything but a map gives unknown(). A key
    // counts as true only when it holds the Boolean true. Throws
    // std::invalid_argument for a "connectedSince" outside QDateTime's range.
    static VpnSystemState fromMap(const QVariant &value);
    // All defaults: nothing is known about the system.
    static const VpnSystemState &unknown();

    bool operator==(const VpnSystemState &) const = default;
};

// The system's VPN settings as the VPN logic reaches them. Error replies of
// the host reach the caller as PlatformException (code "vpn_configuration"),
// a missing host as MissingHandlerException; nothing is caught here.
class VpnSystemControl
{
public:
    virtual ~VpnSystemControl() = default;

    // Fixed at creation.
    virtual VpnControlKind kind() const = 0;
    // The configuration's current state.
    virtual QCoro::Task<VpnSystemState> readState() = 0;
    // Arms connect-on-demand, with the brand's reconnect notice.
    virtual QCoro::Task<VpnSystemState> armAutoConnect() = 0;
    // Disarms connect-on-demand.
    virtual QCoro::Task<VpnSystemState> disarmAutoConnect() = 0;
    // Records the kill-switch wish and aligns the configuration.
    virtual QCoro::Task<VpnSystemState> setKillSwitch(bool enabled) = 0;
    // Stops the system from bringing the tunnel back by itself.
    virtual QCoro::Task<> blockReconnects() = 0;
    // Stops the tunnel and deletes the configuration.
    virtual QCoro::Task<> removeConfiguration() = 0;
    // Opens the system's VPN settings (android kind only); false when it cannot.
    virtual QCoro::Task<bool> openSystemVpnSettings() = 0;
    // Told each time the tunnel came up; nothing to do on this build.
    virtual QCoro::Task<> tunnelCameUp() = 0;
};

} // namespace Corvane
