/*
 * Decides whether the data directory can be used, going from lasting obstacles to a passing one:
 * first the path's type and file system, then creating the folder, then writing a file in it.
 */
#include "datadirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <linux/magic.h>
#include <sys/vfs.h>

namespace DataDirectory {

namespace {

// File systems that only mirror the kernel's state.
bool isPseudoFileSystem(const QString &path)
{
    struct statfs info = {};
    if (::statfs(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

} // namespace

Check check(const QString &path)
{
    const QString shown = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        return {QStringLiteral("the data directory %1 is not a folder").arg(shown), {}};
    // A missing folder has no file system of its own yet, so its parent is tested: for a new
    // /proc/x that is /proc, which gives the fatal message.
    if (isPseudoFileSystem(info.exists() ? path : info.absolutePath()))
        return {
            QStringLiteral("the data directory %1 is on a kernel file system, where no file can be kept").arg(shown),
            {}};
    if (!QDir().mkpath(path))
        return {QStringLiteral("the data directory %1 cannot be created").arg(shown), {}};
    // Writing a real file also finds a read-only mount, which permission bits do not show;
    // QTemporaryFile deletes the file when the function returns.
    QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".write-check-XXXXXX")));
    if (!probe.open())
        return {
            {},
            QStringLiteral("the data directory %1 cannot be written to: nothing is kept after this run").arg(shown)};
    return {};
}

} // namespace DataDirectory
