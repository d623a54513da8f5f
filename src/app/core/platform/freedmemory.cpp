/*
 * Merges requests to trim the heap into one zero-delay timer call; without glibc it does nothing.
 */
#include "freedmemory.h"

#include <QCoreApplication>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Corvane {

namespace FreedMemory {

void releaseSoon()
{
#if defined(__GLIBC__)
    static bool pending = false;
    if (pending || !QCoreApplication::instance())
        return;
    pending = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        // Reset so that a later request can schedule another trim.
        pending = false;
        malloc_trim(0);
    });
#endif
}

} // namespace FreedMemory

} // namespace Corvane
