/*
 * Starts or adopts a wireguard-go process and learns of its end through a pidfd. start() and
 * adopt() both store the pid and go through watch(), which ties the pidfd to a socket notifier and
 * so needs a running event loop to report the end. forget(), also called by the destructor, drops
 * the watch and leaves the process running.
 */
#include "deviceprocess.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

DeviceProcess::DeviceProcess() = default;

DeviceProcess::~DeviceProcess()
{
    forget();
}

Result<> DeviceProcess::start(const QString &program, const QString &interfaceName)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("-f"), interfaceName});
    // Marks the run as supervised: no banner about the kernel module.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WG_PROCESS_FOREGROUND"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0)
        return Failed(QStringLiteral("%1 could not be started: %2").arg(program, process.errorString()));
    m_pid = pid;
    if (!watch())
        return Failed(QStringLiteral("wireguard-go ended at once"));
    return {};
}

bool DeviceProcess::adopt(qint64 pid)
{
    m_pid = pid;
    return watch();
}

bool DeviceProcess::watch()
{
    m_pidfd = int(::syscall(SYS_pidfd_open, pid_t(m_pid), 0));
    if (m_pidfd < 0)
        return false;
    m_notifier = std::make_unique<QSocketNotifier>(m_pidfd, QSocketNotifier::Read);
    // The pidfd stays readable once the process has ended, so the notifier is switched off or it
    // would fire again and again. The exchange empties m_onExit, so the handler runs once. The
    // notifier is the context of the queued call, so a forget() that comes before it runs cancels
    // it.
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        m_notifier->setEnabled(false);
        // Later, not inside the notifier: the handler may end this object.
        if (auto handler = std::exchange(m_onExit, {}))
            QMetaObject::invokeMethod(m_notifier.get(), std::move(handler), Qt::QueuedConnection);
    });
    // A process that has ended but was not reaped can still yield a pidfd, so opening one does not
    // prove that it runs.
    return isRunning();
}

bool DeviceProcess::isRunning() const
{
    if (m_pidfd < 0)
        return false;
    // A pidfd turns readable when its process ends.
    pollfd ended{m_pidfd, POLLIN, 0};
    // With a zero timeout poll() returns at once, and 0 means that the end has not been signalled.
    return ::poll(&ended, 1, 0) == 0;
}

void DeviceProcess::onExit(std::function<void()> handler)
{
    m_onExit = std::move(handler);
}

void DeviceProcess::forget()
{
    m_onExit = {};
    m_notifier.reset();
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
        m_pidfd = -1;
    }
}
