#include "privatefile.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace PrivateFile {

namespace {
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Keeps the newest copies; the names sort by time.
void pruneDamagedCopies(const QString &path, const char *logPrefix)
{
    const QFileInfo info(path);
    QDir dir = info.absoluteDir();
    QStringList copies = dir.entryList({info.fileName() + QStringLiteral(".damaged-*")},
                                       QDir::Files | QDir::System | QDir::Hidden, QDir::Name | QDir::Reversed);
    for (qsizetype i = maxDamagedCopies; i < copies.size(); ++i) {
        if (dir.remove(copies.at(i)))
            qDebug().noquote() << logPrefix << "removed an old damaged copy" << dir.filePath(copies.at(i));
    }
}
} // namespace

std::optional<Stamp> stamp(const QString &path)
{
    struct stat status
    {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    constexpr qint64 nsPerSecond = 1'000'000'000;
    return Stamp{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                 qint64(status.st_mtim.tv_sec) * nsPerSecond + status.st_mtim.tv_nsec,
                 qint64(status.st_ctim.tv_sec) * nsPerSecond + status.st_ctim.tv_nsec};
}

QString refusal(const QString &path)
{
    const QFileInfo info(path); // lstat: a link is seen as a link
    if (info.isSymLink())
        return QStringLiteral("%1 is a symbolic link; private files are never followed through one").arg(path);
    if (info.exists() && !info.isFile())
        return QStringLiteral("%1 is not a regular file").arg(path);
    return {};
}

Result<> write(const QString &path, const QByteArray &contents)
{
    const auto fail = [](const QString &message) { return Failed(message); };
    if (const QString why = refusal(path); !why.isEmpty())
        return fail(why);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of %1").arg(path));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // Restrict the temporary file before a single byte lands in it.
    if (!file.setPermissions(ownerOnly))
        return fail(QStringLiteral("cannot restrict the permissions of %1").arg(path));
    if (file.write(contents) != contents.size())
        return fail(file.errorString());
    if (!file.commit())
        return fail(file.errorString());
    return {};
}

Contents read(const QString &path, const char *logPrefix)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    if (const QString why = refusal(path); !why.isEmpty()) {
        qWarning().noquote() << logPrefix << "refusing to read" << why;
        return {Contents::Outcome::Unreadable, {}, why};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << logPrefix << "cannot read" << path << "-" << file.errorString();
        return {Contents::Outcome::Unreadable, {}, file.errorString()};
    }
    return {Contents::Outcome::Read, file.readAll(), {}};
}

void moveAside(const QString &path, const QString &why, const char *logPrefix)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    QString target = QStringLiteral("%1.damaged-%2").arg(path, stamp);
    for (int n = 1; QFileInfo::exists(target); ++n) // two in one millisecond
        target = QStringLiteral("%1.damaged-%2-%3").arg(path, stamp).arg(n);
    if (QFile::rename(path, target)) {
        // It may hold keys: owner-only, whatever the damaged file had.
        QFile::setPermissions(target, ownerOnly);
        qDebug().noquote() << logPrefix << "unusable file" << path << "moved aside to" << target << "-" << why;
        pruneDamagedCopies(path, logPrefix);
    } else {
        qDebug().noquote() << logPrefix << "unusable file" << path << "could not be moved aside -" << why;
    }
}

} // namespace PrivateFile
