import QtQuick
import QtQuick.Layouts
import Corvane

// The two branches of the signed-in screens, each with its own navigation
// stack kept while the other is shown: the VPN screen (0) and the account
// screen (1). A branch's pages are made the first time it is shown; until
// then its stack stays empty.
StackLayout {
    id: branches

    property Router router
    // Branches shown so far, by index.
    property var opened: [false, false]

    function _open() {
        if (opened[currentIndex])
            return
        const next = Array.from(opened)
        next[currentIndex] = true
        opened = next
    }

    function takeInitialFocus() {
        const stack = branches.children[branches.currentIndex]
        if (stack)
            stack.takeInitialFocus()
    }

    currentIndex: router ? router.currentBranch : 0
    onCurrentIndexChanged: _open()
    Component.onCompleted: _open()

    RouterStack {
        objectName: "branch_vpn"
        pages: branches.router && branches.opened[0] ? branches.router.vpnBranch : []
        pageComponent: function (key) { return vpnScreen }
    }
    RouterStack {
        objectName: "branch_account"
        pages: branches.router && branches.opened[1] ? branches.router.accountBranch : []
        // By address: its types load when the account is first opened.
        pageComponent: function (key) { return Qt.resolvedUrl("../screens/AccountScreen.qml") }
    }

    // Loaded with the shell, behind the splash: the first page after sign-in.
    Component {
        id: vpnScreen
        VpnScreen {}
    }
}
