import QtQuick
import Corvane

// Placed around the television shell's content: screens inside open the
// shell's destinations through it (TvNavigation.open / openHelp find it by
// its object name).
FocusScope {
    id: scope

    // The shell opens the destination.
    signal openRequested(string destination)

    function open(destination) {
        scope.openRequested(String(destination))
    }

    objectName: "tv_nav_scope"
}
