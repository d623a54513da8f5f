#pragma once

#include "result.h"

#include <QString>

// Where a user's local sockets may live: a folder only that user can enter.
// The session's runtime folder (XDG_RUNTIME_DIR, else /run/user/<uid>) when
// it is one; without a session (su, cron, some SSH set-ups) a folder of our
// own in the temp folder, made 0700. The temp folder is shared by every local
// user and its names are easy to guess, so a candidate counts only when it is
// a real folder (not a symbolic link), owned by this user and closed to
// everyone else; a folder someone else made in our place is refused, never
// worked around by falling back to the temp folder itself.
namespace RuntimeFolder {

// The folder; fails saying what is wrong with the fallback.
Result<QString> find();

// Empty when `path` is such a folder, else why not.
QString refusal(const QString &path);

} // namespace RuntimeFolder
