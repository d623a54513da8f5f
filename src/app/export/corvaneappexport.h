#pragma once

#include <QtCore/qcompilerdetection.h>

// The library is built with hidden symbols: only what carries one of these
// macros leaves it.
// What the host program uses.
#define CORVANE_APP_EXPORT Q_DECL_EXPORT
// What only the tests reach into: exported in builds with tests, hidden in
// the package's build.
#ifdef CORVANE_BUILD_TESTING
#define CORVANE_APP_TESTS_EXPORT CORVANE_APP_EXPORT
#else
#define CORVANE_APP_TESTS_EXPORT
#endif
