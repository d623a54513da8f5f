#pragma once

#include "services/serialtaskqueue.h"
#include "services/vpnsystemcontrol.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace Corvane {

// The system's VPN control (configuration, on-demand, kill switch), one call
// at a time in the order asked. Without a control every call does nothing.
// The quiet calls log a failure and give none (or false); nothing here
// touches this object after a call has been handed to the queue.
class VpnSystemCalls
{
public:
    explicit VpnSystemCalls(std::shared_ptr<VpnSystemControl> control);

    bool available() const { return bool(m_control); }
    // The family of the control; `ios` (system-managed) without one.
    VpnControlKind kind() const { return m_control ? m_control->kind() : VpnControlKind::ios; }

    QCoro::Task<std::optional<VpnSystemState>> readState();
    // On-demand on or off, so the system brings the tunnel back or leaves it down.
    QCoro::Task<> arm();
    QCoro::Task<> disarm();
    QCoro::Task<bool> tunnelCameUp();
    QCoro::Task<bool> removeConfiguration();
    QCoro::Task<bool> blockReconnects();
    QCoro::Task<bool> openSystemVpnSettings();
    // Records the wish so the next configuration is created with it.
    QCoro::Task<std::optional<VpnSystemState>> recordKillSwitch(bool enabled);
    // Changes the kill switch; throws the system's error.
    QCoro::Task<> setKillSwitch(bool enabled);

private:
    template<typename T>
    QCoro::Task<std::optional<T>> quietly(SerialTaskQueue::Job<T> job);
    QCoro::Task<bool> quietly(SerialTaskQueue::Job<void> job);

    std::shared_ptr<VpnSystemControl> m_control;
    SerialTaskQueue m_queue;
};

} // namespace Corvane
