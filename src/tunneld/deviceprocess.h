#pragma once

#include "result.h"

#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

// One wireguard-go, started detached so that it outlives this service (a
// restarted service adopts it by its pid) and watched through a pidfd, so
// that its end is noticed at once whoever started it.
class DeviceProcess
{
public:
    DeviceProcess();
    ~DeviceProcess();
    DeviceProcess(const DeviceProcess &) = delete;
    DeviceProcess &operator=(const DeviceProcess &) = delete;

    // Starts wireguard-go for the interface.
    Result<> start(const QString &program, const QString &interfaceName);
    // Watches a wireguard-go that runs already; false when it is gone.
    bool adopt(qint64 pid);

    qint64 pid() const { return m_pid; }
    bool isRunning() const;
    // Runs once when the process ends, unless forget() came first.
    void onExit(std::function<void()> handler);
    // Stops watching (the process is being ended on purpose, or left running).
    void forget();

private:
    bool watch();

    qint64 m_pid = 0;
    int m_pidfd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_onExit;
};
