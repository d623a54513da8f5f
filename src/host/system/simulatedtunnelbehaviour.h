#pragma once

#include <QString>

#include <optional>

// How the simulated tunnel provider behaves: by default a healthy tunnel;
// tests switch on failures. Written as text (for the environment variable
// CORVANE_SIMULATED_TUNNEL or the control file in the data dir), e.g.
// "drop,dropAfterMs=1500,handshakeMs=400":
//   never-handshake   the peer never answers; "vpnTunnelFailure" becomes
//                     "handshake" after handshakeFailureMs
//   drop              the tunnel is lost dropAfterMs after its handshake
//   fail-reconnect    like drop, and every later start fails, writing
//                     failureReason into "vpnTunnelFailure"
//   late-stats        statistics are answered statsDelayMs late
//   hang-on-stop      the provider never finishes stopping
//   handshakeMs=N     fixed handshake delay (default: random 300-800 ms)
//   dropAfterMs=N, statsDelayMs=N, handshakeFailureMs=N, failureReason=TEXT
struct SimulatedTunnelBehaviour
{
    bool neverHandshake = false;
    bool drop = false;
    bool failReconnect = false;
    bool lateStats = false;
    bool hangOnStop = false;

    std::optional<int> handshakeMs; // none: random within the default range
    int dropAfterMs = 2000;
    int statsDelayMs = 2500;
    int handshakeFailureMs = 5000;
    QString failureReason = QStringLiteral("reconnect_failed");

    static inline const char environmentVariable[] = "CORVANE_SIMULATED_TUNNEL";

    // Unknown words are logged and ignored.
    static SimulatedTunnelBehaviour parse(const QString &text);
};
