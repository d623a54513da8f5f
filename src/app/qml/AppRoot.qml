import QtQuick
import Corvane

// The application's view: everything the router shows, in the theme's
// colours (the palette of the current branding and theme mode, blended over
// 200 ms when either changes), mirrored for right-to-left languages
// (AppScope), and the update offer over whatever is shown.
//
// It is made once the window's first frame (VpnApp.qml) is on screen: the
// splash screen (plain Qt Quick items) comes at once, and the router's stack,
// the screens and the controls they use load behind it, in the background.
AppScope {
    id: root
    objectName: "app_root"
    focus: true

    // The router's stack and its first page are in place.
    readonly property bool contentReady: content.status === Loader.Ready
    // The splash of the start is still shown (it leaves with the first navigation).
    property bool firstSplashShown: AppContext.router.location === "/splash"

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

    Component.onCompleted: content.setSource("AppContent.qml", { firstSplashCovered: root.firstSplashShown })

    // Over the stack until it fades away after the first navigation.
    Loader {
        id: firstSplash
        anchors.fill: parent
        z: 1
        active: root.firstSplashShown || opacity > 0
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
