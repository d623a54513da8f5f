import QtQuick
import Corvane

// The desktop's navigation: the VPN and account branches with a bar along the
// bottom, or a rail at the start side in windows wider than 900 pixels.
Item {
    id: shell

    property Router router
    readonly property bool rail: width > 900
    readonly property bool mirrored: LayoutMirroring.enabled
    readonly property appPalette colors: AppContext.theme.palette

    // Another tap on the current destination goes back to its first page.
    function select(index) {
        if (!router)
            return
        if (router.currentBranch === index)
            router.go(index === 0 ? "/vpn" : "/account")
        else
            router.goBranch(index)
    }

    function tr(key) {
        return AppContext.l10n.tr(key, AppContext.l10n.revision)
    }

    Rectangle {
        id: nav
        objectName: shell.rail ? "nav_rail" : "bottom_nav"
        // Placed by hand: anchors that come and go with the layout would keep
        // their old hold on the edges.
        x: shell.rail && shell.mirrored ? parent.width - width : 0
        y: shell.rail ? 0 : parent.height - height
        width: shell.rail ? 88 : parent.width
        height: shell.rail ? parent.height : destinations.implicitHeight
        color: shell.colors.surface

        Grid {
            id: destinations
            x: shell.rail ? (parent.width - width) / 2 : 0
            y: shell.rail ? 12 : 0
            width: shell.rail ? implicitWidth : parent.width
            columns: shell.rail ? 1 : 2
            rowSpacing: 12

            NavDestination {
                objectName: "nav_vpn"
                width: shell.rail ? 80 : destinations.width / 2
                text: shell.tr("vpn")
                iconName: "shield"
                selected: shell.router && shell.router.currentBranch === 0
                onClicked: shell.select(0)
            }
            NavDestination {
                objectName: "nav_account"
                width: shell.rail ? 80 : destinations.width / 2
                text: shell.tr("account")
                iconName: "person"
                selected: shell.router && shell.router.currentBranch === 1
                onClicked: shell.select(1)
            }
        }

        // The line between the navigation and the content.
        Rectangle {
            x: shell.rail && !shell.mirrored ? parent.width - 1 : 0
            width: shell.rail ? 1 : parent.width
            height: shell.rail ? parent.height : 1
            color: shell.colors.border
        }
    }

    function takeInitialFocus() {
        branches.takeInitialFocus()
    }

    BranchStacks {
        id: branches
        x: shell.rail && !shell.mirrored ? nav.width : 0
        width: shell.rail ? parent.width - nav.width : parent.width
        height: shell.rail ? parent.height : parent.height - nav.height
        router: shell.router
    }
}
