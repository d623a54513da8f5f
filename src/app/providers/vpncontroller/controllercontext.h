#pragma once

#include "providers/vpncontroller/connectattempt.h"
#include "providers/vpncontroller/vpnsystemcalls.h"

#include <QDateTime>
#include <QFuture>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ApiService;
class AppLocalizations;
class ConnectionNotices;
class EngineSwitch;
class IVpnService;
class PreferencesStore;
class SettingsNotifier;
class UserPositionNotifier;
class UserProfileProvider;
class VpnConnector;
class VpnOptionsControl;
class VpnRecovery;
class VpnServersProvider;
class VpnState;
class VpnTargets;
struct VpnSnapshot;

// How long the VPN controller waits for what. Tests pass shorter values.
struct VpnNotifierTiming
{
    using ms = std::chrono::milliseconds;

    // A drop to `disconnected` this soon after disconnect() counts as asked for.
    ms requestedDropWindow{8000};
    // The "connected" notification is posted again this often while connected.
    ms connectedNoticeRefresh{5000};
    // No automatic connect sooner than this after the previous one.
    ms autoConnectSpacing{60000};
    // Longer than this in `connecting` is reported as a failed reconnect.
    ms reconnectWatchdog{30000};
    // After this long in `connecting`, backend network errors say the tunnel hangs.
    ms reconnectHintAfter{15000};
    // After a drop while on-demand is armed, the system's state is read this
    // often to follow its own reconnect...
    ms systemReconnectCheck{2000};
    // ...for at most this long; the next start or resume looks again.
    ms systemReconnectFollow{120000};
    // The server list is waited for this long before a connect goes on without it.
    ms serverListWait{6000};
    // Telling the backend that a session ended.
    ms sessionCloseLimit{5000};
    // A remembered WireGuard failure on a network counts this long.
    ms wireGuardFailureMemory{86400000};
    // The clock; QDateTime::currentDateTime when unset.
    std::function<QDateTime()> now;
};

// What the parts of the VPN controller share: its collaborators, the
// attempt in flight, and each other. The controller owns it and its parts;
// a part reaches the others only through it.
struct VpnControllerContext
{
    // The controller: a part copies this before a wait and checks it after.
    QPointer<QObject> owner;
    ApiService *api = nullptr;
    QPointer<IVpnService> service;
    VpnSystemCalls system;
    QPointer<VpnServersProvider> servers;
    QPointer<UserPositionNotifier> position;
    QPointer<UserProfileProvider> profile;
    QPointer<SettingsNotifier> settings;
    PreferencesStore *preferences = nullptr;
    QPointer<AppLocalizations> texts;
    QPointer<VpnState> vpnState;
    VpnNotifierTiming timing;
    // Application version and build number joined by "+"; none when unknown.
    std::optional<QString> clientVersion;

    ConnectAttempt attempt{};
    bool disposed = false;
    // The arming that follows a tunnel coming up, while it runs.
    QFuture<void> tunnelUpTask;
    // Marks the controller busy (true) or idle (false).
    std::function<void(bool)> setBusy{};

    ConnectionNotices *notices = nullptr;
    VpnRecovery *recovery = nullptr;
    VpnConnector *connector = nullptr;
    VpnTargets *targets = nullptr;
    VpnOptionsControl *options = nullptr;
    EngineSwitch *engineSwitch = nullptr;

    // The connection as VpnState publishes it.
    const VpnSnapshot &vpn() const;
    QDateTime now() const;
    bool isSignedIn() const;
    QString translate(const QString &key) const;
    QString brandName() const;
    bool preferenceFlag(const QString &key) const;
    // The platform, or it, "/" and the version when that is known.
    QString clientTag() const;
    // This machine's name, as the backend lists the user's devices.
    QString deviceName() const;
};
