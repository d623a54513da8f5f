import QtQuick
import Corvane

// The root view: everything the router shows, in the theme's colours (the
// palette of the current branding and theme mode, blended over 200 ms when
// either changes), mirrored for right-to-left languages (AppScope), and the
// update offer over whatever is shown.
//
// The first frame is the splash screen's backdrop alone. Once it is on
// screen, the splash screen (plain Qt Quick items) takes its place, and the
// router's stack, the screens and the controls they use load behind it, in
// the background, so the window does not wait for what it does not show yet.
AppScope {
    id: root
    objectName: "vpn_app"

    // The router's stack and its first page are in place.
    readonly property bool contentReady: content.status === Loader.Ready
    // The splash of the start is still shown (it leaves with the first navigation).
    property bool firstSplashShown: AppContext.router.location === "/splash"
    // The first frame is on screen: the splash screen and the rest may load.
    property bool started: false

    Connections {
        target: AppContext.router
        function onLocationChanged() {
            if (AppContext.router.location === "/splash")
                return
            root.firstSplashShown = false
            if (content.item)
                content.item.firstSplashCovered = false
        }
    }

    Loader {
        id: content
        anchors.fill: parent
        asynchronous: true
        onLoaded: item.firstSplashCovered = root.firstSplashShown
    }

    // Called by the entry point once the first frame is on screen: loading
    // earlier would only compete with it for the processor and the library
    // loader. The splash screen comes at once, the rest in the background.
    function startContent() {
        root.started = true
        if (content.source == "")
            content.setSource("AppContent.qml", { firstSplashCovered: root.firstSplashShown })
    }

    // The first frame, until the splash screen is made.
    Loader {
        anchors.fill: parent
        z: 1
        active: !root.started && root.firstSplashShown
        sourceComponent: SplashBackdrop {}
    }

    // Over the stack until it fades away after the first navigation.
    Loader {
        id: firstSplash
        anchors.fill: parent
        z: 1
        active: root.started && (root.firstSplashShown || opacity > 0)
        opacity: root.firstSplashShown ? 1 : 0
        sourceComponent: SplashScreen {
            path: "/splash"
        }

        Behavior on opacity {
            NumberAnimation {
                duration: 250
            }
        }
    }
}
