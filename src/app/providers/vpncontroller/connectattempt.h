#pragma once

#include <QtGlobal>

// How one connect attempt ended, when it did not throw.
enum class ConnectOutcome {
    connected, // the tunnel is up for this attempt's server
    cancelled, // stopped by a disconnect, a sign-out, a blocked account or the user's refusal
    superseded, // a newer connect took over, or another attempt was already bringing a tunnel up
};

// The connect attempt in flight. Every connect begins a new generation; a
// disconnect, sign-out or blocked account cancels the current one, and so
// does a newer connect. An attempt checks after each wait that it is still
// the current one and stops otherwise, with no effect the user can see.
class ConnectAttempt
{
public:
    using Generation = quint64;

    Generation begin()
    {
        m_inService = false;
        m_begun = ++m_generation;
        return m_generation;
    }
    void cancel()
    {
        m_inService = false;
        ++m_generation;
    }
    bool isCurrent(Generation generation) const { return generation == m_generation; }
    // Why a no-longer-current attempt ended.
    ConnectOutcome endingOf(Generation generation) const
    {
        return m_begun > generation ? ConnectOutcome::superseded : ConnectOutcome::cancelled;
    }

    // While the current attempt waits for the VPN service to bring the tunnel up.
    bool inService() const { return m_inService; }
    void setInService(Generation generation, bool inService)
    {
        if (isCurrent(generation))
            m_inService = inService;
    }

private:
    Generation m_generation = 0;
    Generation m_begun = 0;
    bool m_inService = false;
};
