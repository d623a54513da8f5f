#pragma once

#include "corvaneappexport.h"

#include <QRect>

#include <optional>

namespace Corvane {

class PreferencesStore;

// The main window's place between runs: the content area in logical pixels,
// kept in the preferences store as the JSON record
// {"x": …, "y": …, "width": …, "height": …}. An unreadable or empty record
// counts as none (the window then opens centred at its default size).
namespace RememberedWindowPlace {

CORVANE_APP_TESTS_EXPORT std::optional<QRect> read(const PreferencesStore &store);
CORVANE_APP_TESTS_EXPORT void write(PreferencesStore &store, const QRect &place);

} // namespace RememberedWindowPlace

} // namespace Corvane
