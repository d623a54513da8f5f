import QtQuick
import CorvaneStyle
import Corvane

// The television shell: a collapsible side rail of four destinations (home,
// account, settings, help) driven by the remote's arrows and select key, and
// the chosen destination beside it. Home and account are the router's two
// branches (kept alive); settings and help are shown by the shell itself,
// embedded, over the hidden branches.
Item {
    id: shell

    property Router router
    readonly property var destinations: ["home", "account", "settings", "help"]
    readonly property var icons: ({ home: "shield", account: "person", settings: "gear", help: "help" })
    readonly property bool rtl: LayoutMirroring.enabled
    readonly property real h: 0.05 * width
    readonly property real v: 0.05 * height
    readonly property appPalette colors: AppContext.theme.palette

    property string selected: router && router.currentBranch === 1 ? "account" : "home"
    property bool opening: false
    property int generation: 0
    property Item rememberedNode: null
    property string pressedDestination: ""
    readonly property bool railFocused: railColumn.activeFocus
    // No press of an activation key outlives the rail's focus.
    onRailFocusedChanged: if (!railFocused) pressedDestination = ""
    readonly property bool expanded: railFocused && !opening

    function tr(key) {
        return AppContext.l10n.tr(key, AppContext.l10n.revision)
    }

    function branchOf(destination) {
        return destination === "home" ? 0 : destination === "account" ? 1 : -1
    }

    function railItem(destination) {
        return destination === "home" ? railHome : destination === "account" ? railAccount
             : destination === "settings" ? railSettings : railHelp
    }

    // Keys on a rail item: Up and Down move along the rail, the inward arrow
    // opens the item's destination, the outward one is kept, and an activation
    // key opens it when it is released on the item it went down on.
    function railKeyPressed(event, destination) {
        const inward = shell.rtl ? Qt.Key_Left : Qt.Key_Right
        const outward = shell.rtl ? Qt.Key_Right : Qt.Key_Left
        const index = destinations.indexOf(destination)
        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            shell.cancelOpening()
            const next = index + (event.key === Qt.Key_Up ? -1 : 1)
            if (next >= 0 && next < destinations.length)
                railItem(destinations[next]).forceActiveFocus()
            event.accepted = true
        } else if (event.key === outward) {
            event.accepted = true
        } else if (event.key === inward) {
            if (!event.isAutoRepeat)
                shell.open(destination)
            event.accepted = true
        } else if (shell.isActivationKey(event.key)) {
            shell.pressedDestination = destination
            event.accepted = true
        }
    }

    function railKeyReleased(event, destination) {
        if (!shell.isActivationKey(event.key) || event.isAutoRepeat)
            return
        const pressed = shell.pressedDestination
        shell.pressedDestination = ""
        if (pressed === destination)
            shell.open(destination)
        event.accepted = true
    }

    function open(destination) {
        const changed = destination !== selected
        generation += 1
        if (changed) {
            const item = railItem(destination)
            if (item)
                item.forceActiveFocus()
            rememberedNode = null
        }
        opening = changed
        selected = destination
        const branch = branchOf(destination)
        if (branch >= 0 && router && router.currentBranch !== branch)
            router.goBranch(branch)
        enterContent(generation, changed ? 5 : 1, !changed)
    }

    function cancelOpening() {
        generation += 1
        opening = false
    }

    // Runs `work` once the next frame is on screen.
    function afterNextFrame(work) {
        const window = shell.Window.window
        if (!window) {
            Qt.callLater(work)
            return
        }
        const once = function () {
            window.frameSwapped.disconnect(once)
            work()
        }
        window.frameSwapped.connect(once)
        window.requestUpdate()
    }

    // After the next frame (new content must be laid out first); up to
    // `attempts` tries 120 ms apart, then the rail item keeps the focus.
    function enterContent(forGeneration, attempts, restore) {
        shell.afterNextFrame(function () {
            if (forGeneration !== shell.generation)
                return
            if (shell.focusContent(restore)) {
                shell.opening = false
            } else if (attempts < 2) {
                const item = shell.railItem(shell.selected)
                if (item)
                    item.forceActiveFocus()
                shell.opening = false
            } else {
                retry.forGeneration = forGeneration
                retry.attempts = attempts - 1
                retry.restart()
            }
        })
    }

    function usable(node) {
        return node !== null && TvContentFocus.usable(node, contentScope)
    }

    function focusContent(restore) {
        const branch = branchOf(selected)
        if (branch >= 0 && router && router.currentBranch !== branch)
            return false
        let target = null
        if (restore && usable(rememberedNode))
            target = rememberedNode
        if (!target) {
            const entry = TvEntryFocus.of(selected)
            if (usable(entry))
                target = entry
        }
        if (!target)
            target = TvContentFocus.firstIn(contentScope, shell.rtl)
        if (!target)
            return false
        target.forceActiveFocus(Qt.TabFocusReason)
        return true
    }

    function isActivationKey(key) {
        return key === Qt.Key_Select || key === Qt.Key_Enter || key === Qt.Key_Return || key === Qt.Key_Space
    }

    objectName: "tv_nav_shell"

    // Back, from the content or the rail: home first; on home it goes on.
    Keys.onPressed: (event) => {
        if ((event.key === Qt.Key_Escape || event.key === Qt.Key_Back) && shell.selected !== "home") {
            shell.open("home")
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: shell.colors.background
    }

    Timer {
        id: retry
        property int forGeneration: 0
        property int attempts: 0
        interval: 120
        onTriggered: {
            if (forGeneration === shell.generation)
                shell.enterContent(forGeneration, attempts, false)
        }
    }

    // The destination's content, beside the collapsed rail.
    TvNavScope {
        id: navScope
        anchors.fill: parent
        anchors.leftMargin: 16 + 48 + shell.h + 12
        anchors.rightMargin: shell.h
        anchors.topMargin: shell.v
        anchors.bottomMargin: shell.v
        onOpenRequested: (destination) => shell.open(destination)

        FocusScope {
            id: contentScope
            objectName: "tv-content"
            anchors.fill: parent

            // Keys the content did not take: the outward arrow leads to the rail.
            Keys.onPressed: (event) => {
                const outward = shell.rtl ? Qt.Key_Right : Qt.Key_Left
                if (event.key !== outward)
                    return
                const current = shell.Window.activeFocusItem
                if (current instanceof TextInput)
                    return
                // A move that stays inside the content is enough.
                if (current && DirectionalFocus.move(current, shell.rtl ? DirectionalFocus.Right
                                                                         : DirectionalFocus.Left)
                        && TvContentFocus.usable(shell.Window.activeFocusItem, contentScope)) {
                    event.accepted = true
                    return
                }
                shell.rememberedNode = current
                const item = shell.railItem(shell.selected)
                if (item)
                    item.forceActiveFocus()
                event.accepted = true
            }

            BranchStacks {
                anchors.fill: parent
                router: shell.router
                visible: shell.branchOf(shell.selected) >= 0
                enabled: visible
            }
            Loader {
                anchors.fill: parent
                active: shell.selected === "settings"
                sourceComponent: SettingsScreen { embedded: true }
            }
            Loader {
                anchors.fill: parent
                active: shell.selected === "help"
                sourceComponent: HelpScreen { embedded: true }
            }
        }
    }

    // The rail over the start edge.
    Rectangle {
        id: rail
        objectName: "tv_rail"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: (shell.expanded ? 208 : 48) + shell.h + 12
        color: shell.colors.surface
        clip: true

        Behavior on width { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: shell.colors.border
        }

        FocusScope {
            id: railColumn
            anchors.left: parent.left
            anchors.leftMargin: shell.h
            y: shell.v
            width: 208
            height: parent.height - 2 * shell.v

            BrandLogo {
                x: 8
                logoHeight: 32
            }

            Column {
                y: 44 + 22
                spacing: 8

                TvRailItem {
                    id: railHome
                    destination: "home"
                    iconName: shell.icons.home
                    label: shell.tr("home")
                    selected: shell.selected === "home"
                    expanded: shell.expanded
                    opening: shell.opening
                    onTapped: shell.open("home")
                    Keys.onPressed: (event) => shell.railKeyPressed(event, "home")
                    Keys.onReleased: (event) => shell.railKeyReleased(event, "home")
                }
                TvRailItem {
                    id: railAccount
                    destination: "account"
                    iconName: shell.icons.account
                    label: shell.tr("account")
                    selected: shell.selected === "account"
                    expanded: shell.expanded
                    opening: shell.opening
                    onTapped: shell.open("account")
                    Keys.onPressed: (event) => shell.railKeyPressed(event, "account")
                    Keys.onReleased: (event) => shell.railKeyReleased(event, "account")
                }
                TvRailItem {
                    id: railSettings
                    destination: "settings"
                    iconName: shell.icons.settings
                    label: shell.tr("settings")
                    selected: shell.selected === "settings"
                    expanded: shell.expanded
                    opening: shell.opening
                    onTapped: shell.open("settings")
                    Keys.onPressed: (event) => shell.railKeyPressed(event, "settings")
                    Keys.onReleased: (event) => shell.railKeyReleased(event, "settings")
                }
                TvRailItem {
                    id: railHelp
                    destination: "help"
                    iconName: shell.icons.help
                    label: shell.tr("help")
                    selected: shell.selected === "help"
                    expanded: shell.expanded
                    opening: shell.opening
                    onTapped: shell.open("help")
                    Keys.onPressed: (event) => shell.railKeyPressed(event, "help")
                    Keys.onReleased: (event) => shell.railKeyReleased(event, "help")
                }
            }
        }
    }

    // The router changed branch from outside: follow it.
    Connections {
        target: shell.router
        function onCurrentBranchChanged() {
            const branch = shell.branchOf(shell.selected)
            if (branch >= 0 && branch !== shell.router.currentBranch)
                shell.selected = shell.router.currentBranch === 1 ? "account" : "home"
        }
    }

    Component.onCompleted: shell.enterContent(shell.generation, 5, false)
}
