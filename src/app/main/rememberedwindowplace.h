#pragma once

#include <QRect>

#include <optional>

class PreferencesStore;

// The main window's place between runs: the content area in logical pixels,
// kept in the preferences store as the JSON record
// {"x": …, "y": …, "width": …, "height": …}. An unreadable or empty record
// counts as none (the window then opens centred at its default size).
namespace RememberedWindowPlace {

std::optional<QRect> read(const PreferencesStore &store);
void write(PreferencesStore &store, const QRect &place);

} // namespace RememberedWindowPlace
