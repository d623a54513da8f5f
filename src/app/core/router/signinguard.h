#pragma once

#include "corvaneappexport.h"

#include <QString>

#include <optional>

namespace Corvane {

// The router's redirect, evaluated on every navigation: signed-out users only
// ever see "/login" (and the splash screen), signed-in users never see "/login".
namespace SignInGuard {

// Where to go instead of `location`, or nothing to stay.
CORVANE_APP_TESTS_EXPORT std::optional<QString> redirect(const QString &location, bool signedIn);

} // namespace SignInGuard

} // namespace Corvane
