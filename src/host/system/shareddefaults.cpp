#include "shareddefaults.h"

#include "privatefile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>

#include <cerrno>
#include <csignal>

namespace {

constexpr int maximumSuiteNameLength = 200;

// QSettings locks the file while it writes. A lock left by a killed run
// (empty or unreadable when it was killed while making it) would hold every
// later write, and the thread doing it, for the lock's 30-second stale time.
// Only the lock of a live process on this machine is kept.
void removeAbandonedLock(const QString &path)
{
    const QString lockPath = path + QStringLiteral(".lock");
    if (!QFileInfo::exists(lockPath))
        return;
    QLockFile lock(lockPath);
    qint64 pid = 0;
    QString host;
    if (lock.getLockInfo(&pid, &host, nullptr) && pid > 0 && host == QSysInfo::machineHostName()
        && (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
        return;
    lock.removeStaleLockFile();
}

} // namespace

SharedDefaults::SharedDefaults(const QString &directory, const QString &suiteName)
{
    const QString path = filePath(directory, suiteName);
    if (path.isEmpty() || !QDir().mkpath(directory))
        return;
    // Never through a planted link (the write would land wherever it points)
    // nor into a fifo or device; a new file is owner-only from its first
    // byte, and each write replaces it whole (QSettings saves atomically and
    // keeps the file's permissions).
    if (const QString why = PrivateFile::refusal(path); !why.isEmpty()) {
        qWarning().noquote() << "[System] not using the shared defaults:" << why;
        return;
    }
    // (A folder that cannot be written to leaves the suite read-only, as before.)
    if (!QFileInfo::exists(path))
        (void)PrivateFile::write(path, QByteArray());
    removeAbandonedLock(path);
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

SharedDefaults::~SharedDefaults() = default;

QString SharedDefaults::filePath(const QString &directory, const QString &suiteName)
{
    // The name comes from a provider configuration: it must never reach
    // outside the folder.
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    if (directory.isEmpty() || suiteName.size() > maximumSuiteNameLength || !safeName.match(suiteName).hasMatch())
        return {};
    return QDir(directory).filePath(suiteName + QStringLiteral(".ini"));
}

bool SharedDefaults::contains(const QString &key) const
{
    return m_settings && m_settings->contains(key);
}

QVariant SharedDefaults::value(const QString &key) const
{
    return m_settings ? m_settings->value(key) : QVariant();
}

bool SharedDefaults::boolValue(const QString &key) const
{
    return value(key).toBool();
}

QString SharedDefaults::stringValue(const QString &key) const
{
    return value(key).toString();
}

void SharedDefaults::setValue(const QString &key, const QVariant &value)
{
    if (m_settings)
        m_settings->setValue(key, value);
}

void SharedDefaults::remove(const QString &key)
{
    if (m_settings)
        m_settings->remove(key);
}
