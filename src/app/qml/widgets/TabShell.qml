import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The tab shell: one navigation stack per branch ("/vpn", "/account"), each
// keeping its own pages while the other is shown.
Item {
    id: shell
    objectName: "tab_shell"

    property Router router
    // Set by the root stack; the shell shows its branches instead.
    property string path

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: shell.router ? shell.router.currentBranch : 0

            RouterStack {
                objectName: "branch_vpn"
                pages: shell.router ? shell.router.vpnBranch : []
                pageComponent: function (key) { return key === "/vpn" ? vpnScreen : branchPage }
            }
            RouterStack {
                objectName: "branch_account"
                pages: shell.router ? shell.router.accountBranch : []
                pageComponent: function (key) { return branchPage }
            }
        }

        TabBar {
            id: tabs
            objectName: "bottom_nav"
            Layout.fillWidth: true
            currentIndex: shell.router ? shell.router.currentBranch : 0

            TabButton {
                objectName: "nav_vpn"
                text: AppContext.l10n.tr("vpn", AppContext.l10n.revision)
                onClicked: shell.router.goBranch(0)
            }
            TabButton {
                objectName: "nav_account"
                text: AppContext.l10n.tr("account", AppContext.l10n.revision)
                onClicked: shell.router.goBranch(1)
            }
        }
    }

    Component {
        id: vpnScreen
        VpnScreen {}
    }
    Component {
        id: branchPage
        PlaceholderPage {}
    }
}
