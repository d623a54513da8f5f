#pragma once

#include "models/wgtunnelconfig.h"
#include "services/wireguardengine.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace Corvane {

// Starting a WireGuard tunnel up to its first handshake: the engine's start
// (bounded), then one bounded "stats" call after another, a pause apart
// (a host that holds the call until the handshake needs none), until a
// handshake shows, the wait runs out or the attempt is no longer
// wanted. Says how it ended; never throws.
class WireGuardStart
{
public:
    struct Timing
    {
        std::chrono::milliseconds connectLimit; // the engine's start
        std::chrono::milliseconds wait;         // polling for the handshake
        std::chrono::milliseconds pause;        // between two polls
        std::chrono::milliseconds statsLimit;   // one "stats" call
    };

    struct Result
    {
        bool handshake = false;
        // The owner went away meanwhile; nothing else here counts then.
        bool abandoned = false;
        // The user or the system said no: "permission_denied",
        // "approval_needed", "app_location" or "storage:" and the folder.
        std::optional<QString> refusal;
        // The engine failed: "error:" and the start of its text.
        std::optional<QString> startError;
        // The last answer the host gave, for the time-out reason.
        std::optional<WgStats> lastStats;

        // Why no handshake came: "handshake_timeout …" with the last counters.
        QString timeoutReason() const;
    };

    // `alive` says the owner still exists; `wanted` (asked only while alive)
    // that the attempt still goes on.
    static QCoro::Task<Result> run(WireGuardEngine *engine, WgTunnelConfig config, QString name, QString serverId,
                                   Timing timing, std::function<bool()> alive, std::function<bool()> wanted);

    // "error:" and the first 60 characters of the error's text, white space folded.
    static QString shortError(const QString &text);
};

} // namespace Corvane
