import QtQuick

// The window's root. Its first frame is the splash screen's backdrop alone,
// in the colour the entry point gives it (the theme's background, or the
// plate a logo needs): this file imports nothing but Qt Quick, so that frame
// waits for none of the application's own types. Once the frame is on
// screen the entry point calls startContent, and the application's view
// (AppRoot.qml) is made over it.
Rectangle {
    id: root
    objectName: "vpn_app"

    property color backdropColor: "black"
    // The router's stack and its first page are in place. The view's type is
    // not known here on purpose: knowing it would load it with the first frame.
    readonly property bool contentReady: view.item !== null && view.item.contentReady === true // qmllint disable type

    // The window is cleared to the backdrop: a cleared window costs nothing
    // to draw, a window-sized rectangle is one more full pass on every frame.
    color: "transparent"

    Binding {
        target: root.Window.window
        property: "color"
        value: root.backdropColor
        when: root.Window.window !== null
    }

    function startContent() {
        view.active = true
    }

    Loader {
        id: view
        anchors.fill: parent
        focus: true
        active: false
        source: "AppRoot.qml"
    }
}
