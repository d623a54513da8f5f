#pragma once

#include <QtGlobal>

namespace Corvane {

// How one connect attempt ended, when it did not throw.
enum class ConnectOutcome {
    connected,  // the tunnel is up for this attempt's server
    cancelled,  // stopped by a disconnect, a sign-out, a blocked account or the user's refusal
    superseded, // a newer connect took over, or another attempt was already bringing a tunnel up
};

// The record of the connect attempt in flight: its generation, what kind of
// connect it is and how far it got. Every connect begins a new generation; a
// disconnect, sign-out or blocked account cancels the current one, and so
// does a newer connect. An attempt asks after each wait whether it is still
// the current one and stops otherwise, with no effect the user can see.
class ConnectAttempt
{
public:
    using Generation = quint64;

    // Who wants the tunnel: the user (or a restore on their behalf), or
    // auto-connect. Auto-connect marks itself before its connect begins, and
    // stays marked until a tunnel comes up, the user connects or disconnects,
    // or its failure is reported.
    enum class Kind { requested, automatic };

    // `manual`: the user asked, which ends any auto-connect.
    Generation begin(bool manual)
    {
        m_phase = Phase::preparing;
        m_awaitingTunnel = true;
        if (manual)
            m_kind = Kind::requested;
        m_begun = ++m_generation;
        return m_generation;
    }
    void cancel()
    {
        m_phase = Phase::preparing;
        ++m_generation;
    }
    bool isCurrent(Generation generation) const { return generation == m_generation; }
    // Why a no-longer-current attempt ended.
    ConnectOutcome endingOf(Generation generation) const
    {
        return m_begun > generation ? ConnectOutcome::superseded : ConnectOutcome::cancelled;
    }

    bool isAutomatic() const { return m_kind == Kind::automatic; }
    void setKind(Kind kind) { m_kind = kind; }

    // While the current attempt waits for the VPN service to bring the tunnel up.
    bool inService() const { return m_phase == Phase::inService; }
    void setInService(Generation generation, bool inService)
    {
        if (isCurrent(generation))
            m_phase = inService ? Phase::inService : Phase::preparing;
    }

    // The last attempt begun has not yet seen its tunnel come up, drop or fail:
    // its end is still the user's to hear (the haptics).
    bool awaitsTunnel() const { return m_awaitingTunnel; }
    void tunnelSettled() { m_awaitingTunnel = false; }

private:
    enum class Phase { preparing, inService };

    Generation m_generation = 0;
    Generation m_begun = 0;
    Kind m_kind = Kind::requested;
    Phase m_phase = Phase::preparing;
    bool m_awaitingTunnel = false;
};

} // namespace Corvane
