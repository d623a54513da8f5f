#pragma once

#include <QString>

// The folder every file of the program goes to, checked once at start.
namespace DataDirectory {

struct Check
{
    // Set when no file can ever be kept there (not a folder, a pseudo file
    // system such as /proc, cannot be made): the program does not start.
    QString fatal;
    // Set when it is there but nothing can be written now (read-only): the
    // program runs, and keeps nothing beyond this run.
    QString warning;
};

// Makes the folder when it is missing.
Check check(const QString &path);

} // namespace DataDirectory
