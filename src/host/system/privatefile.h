#pragma once

#include "result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Files that hold secrets: readable and writable by the owner only (0600),
// written atomically so a crash never leaves half a file behind, and never
// reached through a symbolic link (a link planted in the data directory must
// not make us rewrite, or chmod, whatever it points at).
namespace PrivateFile {

// How many "<name>.damaged-*" copies of one file are kept; older ones go.
inline constexpr int maxDamagedCopies = 3;

struct Contents
{
    enum class Outcome {
        Missing,    // no file: a fresh start
        Read,       // bytes holds the whole file
        Unreadable, // it is there but could not be read now (error says why);
                    // the caller must not treat it as empty and overwrite it
    };
    Outcome outcome = Outcome::Missing;
    QByteArray bytes;
    QString error;
};

// Writes the whole file. Refuses a path that is a symbolic link or anything
// but a regular file.
Result<> write(const QString &path, const QByteArray &contents);

// Reads the whole file. A failed open (too many open files, a permission
// changed by hand) is reported, never moved aside: only the caller knows
// whether the bytes it got make sense (see moveAside).
Contents read(const QString &path, const char *logPrefix);

// What tells one version of a file from another without reading it: a
// replacement (every write here renames a new file over the old) changes the
// inode; an edit in place changes the size or the modification and change
// times. Only an edit in place of the same size within one tick of the
// file system's clock goes unseen.
struct Stamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool operator==(const Stamp &) const = default;
};

// The stamp of a regular file (never followed through a link); none when
// there is no such file.
std::optional<Stamp> stamp(const QString &path);

// Empty when path may be used as a private file, else why not (a symbolic
// link, a device node, a folder).
QString refusal(const QString &path);

// Renames a file whose contents make no sense to "<path>.damaged-<UTC time>"
// so the next write starts afresh and the old contents stay for inspection,
// owner-only; keeps only the newest maxDamagedCopies of them. Logs the move.
void moveAside(const QString &path, const QString &why, const char *logPrefix);

} // namespace PrivateFile
