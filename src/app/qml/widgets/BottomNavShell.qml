import QtQuick
import Corvane

// The shell around the signed-in screens: the VPN and account branches with
// a navigation bar along the bottom, or a rail at the start side in windows
// wider than 900 pixels. On a television the remote-control shell
// (TvNavShell) takes over.
Item {
    id: shell

    property Router router
    // Set by the root stack; the shell shows its branches instead.
    property string path
    property bool tv: AppContext.isTv
    objectName: "tab_shell"

    function takeInitialFocus() {
        TvNavigation.takeInitialFocus(form.item)
    }

    // The television form or the desktop one; the device's kind never changes.
    Loader {
        id: form
        anchors.fill: parent
        Component.onCompleted: setSource(shell.tv ? "TvNavShell.qml" : "DesktopNavShell.qml", { router: shell.router })
    }
}
