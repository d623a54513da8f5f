#include "vpnsystemcalls.h"

#include <QDebug>

namespace Corvane {

namespace {

void logFailure(const std::exception &error)
{
    qDebug().noquote() << "[VPN] system VPN call failed:" << error.what();
}

} // namespace

VpnSystemCalls::VpnSystemCalls(std::shared_ptr<VpnSystemControl> control)
    : m_control(std::move(control))
{}

template<typename T>
QCoro::Task<std::optional<T>> VpnSystemCalls::quietly(SerialTaskQueue::Job<T> job)
{
    std::optional<T> result;
    try {
        QCoro::Task<T> pending = m_queue.run<T>(std::move(job));
        T value = co_await pending;
        result = std::move(value);
    } catch (const std::exception &error) {
        logFailure(error);
    }
    co_return result;
}

QCoro::Task<bool> VpnSystemCalls::quietly(SerialTaskQueue::Job<void> job)
{
    bool done = false;
    try {
        QCoro::Task<> pending = m_queue.run<void>(std::move(job));
        co_await pending;
        done = true;
    } catch (const std::exception &error) {
        logFailure(error);
    }
    co_return done;
}

QCoro::Task<std::optional<VpnSystemState>> VpnSystemCalls::readState()
{
    const std::shared_ptr<VpnSystemControl> control = m_control;
    if (!control)
        co_return std::nullopt;
    SerialTaskQueue::Job<VpnSystemState> job = [control] { return control->readState(); };
    QCoro::Task<std::optional<VpnSystemState>> pending = quietly<VpnSystemState>(std::move(job));
    std::optional<VpnSystemState> state = co_await pending;
    co_return state;
}

QCoro::Task<> VpnSystemCalls::arm()
{
    const std::shared_ptr<VpnSystemControl> control = m_control;
    if (!control)
        co_return;
    SerialTaskQueue::Job<VpnSystemState> job = [control] { return control->armAutoConnect(); };
    QCoro::Task<std::optional<VpnSystemState>> pending = quietly<VpnSystemState>(std::move(job));
    co_await pending;
}

QCoro::Task<> VpnSystemCalls::disarm()
{
    const std::shared_ptr<VpnSystemControl> control = m_control;
    if (!control)
        co_return;
    SerialTaskQueue::Job<VpnSystemState> job = [control] { return control->disarmAutoConnect(); };
    QCoro::Task<std::optional<VpnSystemState>> pending = quietly<VpnSystemState>(std::move(job));
    co_await pending;
}

QCoro::Task<bool> VpnSystemCalls::tunnelCameUp()
{
    const std::shared_ptr<VpnSystemControl> control = m_control;
    if (!control)
        co_return false;
    SerialTaskQueue::Job<void> job = [control] { return control->tunnelCameUp(); };
    co_return co_await quietly(std::move(job));
}

QCoro::Task<bool> VpnSystemCalls::removeConfiguration()
{
    const std::shared_ptr<VpnSystemControl> control = m_control;
    if (!control)
        co_return false;
    SerialTaskQueue::Job<void> job = [control] { return control->removeConfiguration(); };
    co_return co_await quietly(std::move(job));
}

QCoro::Task<bool> VpnSystemCalls::blockReconnects()
{
    const std::shared_ptr<VpnSystemControl> control = m_control;
    if (!control)
        co_return false;
    SerialTaskQueue::Job<void> job = [control] { return control->blockReconnects(); };
    co_return co_await quietly(std::move(job));
}

QCoro::Task<bool> VpnSystemCalls::openSystemVpnSettings()
{
    const std::shared_ptr<VpnSystemControl> control = m_control;
    if (!control)
        co_return false;
    SerialTaskQueue::Job<bool> job = [control] { return control->openSystemVpnSettings(); };
    QCoro::Task<std::optional<bool>> pending = quietly<bool>(std::move(job));
    const std::optional<bool> opened = co_await pending;
    co_return opened.value_or(false);
}

QCoro::Task<std::optional<VpnSystemState>> VpnSystemCalls::recordKillSwitch(bool enabled)
{
    const std::shared_ptr<VpnSystemControl> control = m_control;
    if (!control)
        co_return std::nullopt;
    SerialTaskQueue::Job<VpnSystemState> job = [control, enabled] { return control->setKillSwitch(enabled); };
    QCoro::Task<std::optional<VpnSystemState>> pending = quietly<VpnSystemState>(std::move(job));
    std::optional<VpnSystemState> state = co_await pending;
    co_return state;
}

QCoro::Task<> VpnSystemCalls::setKillSwitch(bool enabled)
{
    const std::shared_ptr<VpnSystemControl> control = m_control;
    if (!control)
        co_return;
    SerialTaskQueue::Job<VpnSystemState> job = [control, enabled] { return control->setKillSwitch(enabled); };
    try {
        QCoro::Task<VpnSystemState> pending = m_queue.run<VpnSystemState>(std::move(job));
        co_await pending;
    } catch (const std::exception &error) {
        logFailure(error);
        throw;
    }
}

} // namespace Corvane
