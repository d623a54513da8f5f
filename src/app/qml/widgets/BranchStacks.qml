import QtQuick
import QtQuick.Layouts
import Corvane

// The two branches of the signed-in screens, each with its own navigation
// stack kept while the other is shown: the VPN screen (0) and the account
// screen (1).
StackLayout {
    id: branches

    property Router router

    currentIndex: router ? router.currentBranch : 0

    RouterStack {
        objectName: "branch_vpn"
        pages: branches.router ? branches.router.vpnBranch : []
        pageComponent: function (key) { return vpnScreen }
    }
    RouterStack {
        objectName: "branch_account"
        pages: branches.router ? branches.router.accountBranch : []
        pageComponent: function (key) { return accountScreen }
    }

    Component {
        id: vpnScreen
        VpnScreen {}
    }
    Component {
        id: accountScreen
        AccountScreen {}
    }
}
