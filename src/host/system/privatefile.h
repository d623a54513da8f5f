#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Files that hold secrets: readable and writable by the owner only (0600),
// written atomically so a crash never leaves half a file behind.
namespace PrivateFile {

// Writes the whole file. On failure returns false and sets *error.
bool write(const QString &path, const QByteArray &contents, QString *error);

// Reads the whole file: none when it does not exist. A file that exists but
// cannot be read is moved aside (see moveAside) and counts as missing.
std::optional<QByteArray> read(const QString &path, const char *logPrefix);

// Renames a damaged file to "<path>.damaged-<UTC time>" so the next write
// starts afresh and the old contents stay for inspection. Logs the move.
void moveAside(const QString &path, const QString &why, const char *logPrefix);

} // namespace PrivateFile
