import QtQuick
import Corvane

// Everything the router shows, with the update offer over it. Loaded behind
// the first frame (VpnApp), since it pulls in the controls.
Item {
    id: content

    // The application's first "/splash" page is drawn by VpnApp, over this
    // item, from before this item existed; while it is up, that page is an
    // empty stand-in here so the splash is neither drawn twice nor restarted.
    property bool firstSplashCovered: false

    RouterStack {
        id: rootNavigator
        objectName: "root_navigator"
        anchors.fill: parent
        pages: AppContext.router.pages
        // Pages other than the shell come by address, so their types load
        // when first shown and can be dropped again once they are left.
        pageComponent: function (key) {
            switch (key) {
            case "shell":
                return shellComponent
            case "/splash":
                return content.firstSplashCovered ? coveredSplashComponent : Qt.resolvedUrl("screens/SplashScreen.qml")
            case "/settings":
                return Qt.resolvedUrl("screens/SettingsScreen.qml")
            case "/help":
                return Qt.resolvedUrl("screens/HelpScreen.qml")
            default:
                return Qt.resolvedUrl("screens/LoginScreen.qml")
            }
        }

        Component {
            id: shellComponent
            BottomNavShell {
                router: AppContext.router
            }
        }
        Component {
            id: coveredSplashComponent
            Item {
                property string path
                objectName: path
            }
        }
    }

    UpdateDialog {
        model: AppContext.updatePrompt.dialog
    }
}
