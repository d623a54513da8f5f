/*
 * Tries up to three candidate folders in order and returns the first one refusal() accepts. A
 * rejected session or /run/user folder only moves the search on; a failure with the temp folder's
 * candidate is what the caller gets.
 */
#include "runtimefolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads errno, so it must run before another system call can change it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString RuntimeFolder::refusal(const QString &path)
{
    struct stat info
    {};
    // lstat() looks at a link itself; stat() would follow it and the next check could never match.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("%1: %2").arg(path, systemError());
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(path);
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(path);
    if (info.st_uid != ::getuid())
        return QStringLiteral("%1 belongs to another user (uid %2)").arg(path).arg(info.st_uid);
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("%1 is open to other users (mode %2)")
            .arg(path)
            .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

Result<QString> RuntimeFolder::find()
{
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!session.isEmpty()) {
        const QString why = refusal(session);
        if (why.isEmpty())
            return session;
        qWarning().noquote() << "[Instance] XDG_RUNTIME_DIR is not private:" << why;
    }
    const QString logind = QStringLiteral("/run/user/%1").arg(::getuid());
    if (refusal(logind).isEmpty())
        return logind;

    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("corvane-%1").arg(::getuid()));
    // EEXIST is let through because an earlier run may have made the folder. Whoever made it,
    // refusal() below decides whether it is used.
    if (::mkdir(QFile::encodeName(own).constData(), S_IRWXU) != 0 && errno != EEXIST)
        return Failed(QStringLiteral("cannot make %1: %2").arg(own, systemError()));
    if (const QString why = refusal(own); !why.isEmpty())
        return Failed(QStringLiteral("%1; remove it or set XDG_RUNTIME_DIR").arg(why));
    return own;
}
