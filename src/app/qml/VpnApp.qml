import QtQuick
import Corvane

// The root view: everything the router shows, in the theme's colours (the
// palette of the current branding and theme mode, blended over 200 ms when
// either changes), mirrored for right-to-left languages (AppScope), and the
// update offer over whatever is shown.
AppScope {
    id: root
    objectName: "vpn_app"

    RouterStack {
        id: rootNavigator
        objectName: "root_navigator"
        anchors.fill: parent
        pages: AppContext.router.pages
        pageComponent: function (key) {
            switch (key) {
            case "shell":
                return shellComponent
            case "/splash":
                return splashComponent
            case "/settings":
                return settingsComponent
            case "/help":
                return helpComponent
            default:
                return loginComponent
            }
        }

        Component {
            id: shellComponent
            BottomNavShell {
                router: AppContext.router
            }
        }
        Component {
            id: splashComponent
            SplashScreen {}
        }
        Component {
            id: loginComponent
            LoginScreen {}
        }
        Component {
            id: settingsComponent
            SettingsScreen {}
        }
        Component {
            id: helpComponent
            HelpScreen {}
        }
    }

    UpdateDialog {
        model: AppContext.updatePrompt.dialog
    }
}
