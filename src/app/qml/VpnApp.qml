import QtQuick
import Corvane

// The root view: everything the router shows, mirrored for right-to-left
// languages.
Item {
    id: root
    objectName: "vpn_app"

    // Arabic mirrors the whole window; the application's layout direction
    // follows the same switch (AppLocalizations).
    LayoutMirroring.enabled: AppContext.l10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    RouterStack {
        id: rootNavigator
        objectName: "root_navigator"
        anchors.fill: parent
        pages: AppContext.router.pages
        pageComponent: function (key) {
            return key === "shell" ? shellComponent : pageComponent
        }

        Component {
            id: shellComponent
            TabShell {
                router: AppContext.router
            }
        }
        Component {
            id: pageComponent
            PlaceholderPage {}
        }
    }
}
