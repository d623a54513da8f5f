#include "privatefile.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace PrivateFile {

bool write(const QString &path, const QByteArray &contents, QString *error)
{
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of %1").arg(path));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // Restrict the temporary file before a single byte lands in it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(QStringLiteral("cannot restrict the permissions of %1").arg(path));
    if (file.write(contents) != contents.size())
        return fail(file.errorString());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

std::optional<QByteArray> read(const QString &path, const char *logPrefix)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        moveAside(path, file.errorString(), logPrefix);
        return std::nullopt;
    }
    return file.readAll();
}

void moveAside(const QString &path, const QString &why, const char *logPrefix)
{
    const QString target = QStringLiteral("%1.damaged-%2")
                               .arg(path, QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")));
    if (QFile::rename(path, target))
        qDebug().noquote() << logPrefix << "unreadable file" << path << "moved aside to" << target << "-" << why;
    else
        qDebug().noquote() << logPrefix << "unreadable file" << path << "could not be moved aside -" << why;
}

} // namespace PrivateFile
