#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>

namespace Corvane {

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

    QDateTime currentTime() const { return now ? now() : QDateTime::currentDateTimeUtc(); }
};

} // namespace Corvane
