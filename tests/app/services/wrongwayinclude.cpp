// A services file that reaches up into providers. Built only by the
// wrong-way include test, which expects the build to refuse it.
#include "providers/settingsnotifier.h"
