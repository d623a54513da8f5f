#pragma once

#include <QtCore/qcompilerdetection.h>

// The channel is linked into the application library, which is built with
// hidden symbols; what the host program uses of it is exported from there,
// so the host and the library share one copy.
#define CORVANE_CHANNEL_EXPORT Q_DECL_EXPORT
#ifdef CORVANE_BUILD_TESTING
#define CORVANE_CHANNEL_TESTS_EXPORT CORVANE_CHANNEL_EXPORT
#else
#define CORVANE_CHANNEL_TESTS_EXPORT
#endif
