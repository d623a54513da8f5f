#include "resolverfile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <functional>
#include <cstdio>
#include <unistd.h>

namespace {

const QString kindKey = QStringLiteral("kind");
constexpr QFileDevice::Permissions publicReadable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// A temporary file beside path renamed over it (replacing a link itself,
// never what it points at); in place when the path is a mount point.
Result<> replace(const QString &path, const std::function<Result<>(const QString &temporary)> &make,
                 const QByteArray &inPlaceContents)
{
    const QFileInfo info(path);
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        return Failed(QStringLiteral("cannot write beside %1: %2").arg(path, temporary.errorString()));
    const QString temporaryPath = temporary.fileName();
    temporary.close();
    if (const Result<> error = make(temporaryPath); !error)
        return error;
    if (::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(path).constData()) == 0) {
        temporary.setAutoRemove(false);
        return {};
    }
    if (errno != EBUSY)
        return Failed(QStringLiteral("cannot replace %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    QFile file(path);
    if (info.isSymLink() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(inPlaceContents) != inPlaceContents.size() || !file.flush())
        return Failed(QStringLiteral("cannot rewrite %1").arg(path));
    return {};
}

Result<> writeRegular(const QString &path, const QByteArray &contents, QFileDevice::Permissions permissions)
{
    return replace(
        path,
        [&](const QString &temporaryPath) -> Result<> {
            QFile file(temporaryPath);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size()
                || !file.flush() || ::fsync(file.handle()) != 0 || !file.setPermissions(permissions))
                return Failed(QStringLiteral("cannot write %1").arg(temporaryPath));
            return {};
        },
        contents);
}

} // namespace

namespace ResolverFile {

Result<QJsonObject> save(const QString &path)
{
    const QFileInfo info(path);
    QJsonObject record{{kindKey, QStringLiteral("resolverFile")}, {QStringLiteral("path"), path}};
    if (info.isSymLink()) {
        // The link's own text, not the path it resolves to.
        const QByteArray target = QFile::encodeName(path);
        char buffer[4096];
        const ssize_t length = ::readlink(target.constData(), buffer, sizeof buffer);
        if (length <= 0 || size_t(length) >= sizeof buffer)
            return Failed(QStringLiteral("cannot read the link %1").arg(path));
        record.insert(QStringLiteral("link"), QFile::decodeName(QByteArray(buffer, int(length))));
        return record;
    }
    if (!info.exists()) {
        record.insert(QStringLiteral("absent"), true);
        return record;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failed(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    record.insert(QStringLiteral("contents"), QString::fromLatin1(file.readAll().toBase64()));
    record.insert(QStringLiteral("permissions"), qint64(info.permissions() & 0x7777));
    return record;
}

QByteArray contents(const QStringList &servers)
{
    QByteArray text("# Written by corvane-tunneld while the VPN is connected: every lookup goes through the tunnel.\n"
                    "# The former file comes back when the VPN disconnects.\n");
    for (const QString &server : servers)
        text += "nameserver " + server.toLatin1() + '\n';
    return text;
}

Result<> write(const QString &path, const QByteArray &contents)
{
    return writeRegular(path, contents, publicReadable);
}

Result<> restore(const QJsonObject &record)
{
    const QString path = record.value(QLatin1String("path")).toString();
    if (record.value(QLatin1String("absent")).toBool()) {
        if (QFileInfo(path).isSymLink() || QFileInfo::exists(path))
            QFile::remove(path);
        return {};
    }
    if (record.contains(QLatin1String("link"))) {
        const QByteArray target = QFile::encodeName(record.value(QLatin1String("link")).toString());
        return replace(path,
                       [&](const QString &temporaryPath) -> Result<> {
                           QFile::remove(temporaryPath);
                           if (::symlink(target.constData(), QFile::encodeName(temporaryPath).constData()) != 0)
                               return Failed(QStringLiteral("cannot link %1").arg(temporaryPath));
                           return {};
                       },
                       {});
    }
    const QByteArray contents = QByteArray::fromBase64(record.value(QLatin1String("contents")).toString().toLatin1());
    const auto permissions =
        QFileDevice::Permissions::fromInt(int(record.value(QLatin1String("permissions")).toInteger()));
    return writeRegular(path, contents, permissions ? permissions : publicReadable);
}

} // namespace ResolverFile
