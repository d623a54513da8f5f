import QtQuick
import CorvaneStyle
import Corvane

// The VPN screen's single-column layout: one list that scrolls as a whole,
// the card, the notices, the switches, the search and the region chips on
// top of the servers. Only the rows on screen exist, however long the list.
ListView {
    id: list

    required property VpnScreenState screenState
    readonly property appPalette colors: PaletteScope.colors
    // 0..1 and back over 1500 ms each way while connecting: the card's centre
    // icon breathes with it.
    property real pulse

    function tr(key) {
        return AppContext.l10n.tr(key, AppContext.l10n.revision)
    }

    // Glides back to the top so that the card is in view.
    function scrollToTop() {
        toTop.stop()
        toTop.from = list.contentY
        list.positionViewAtBeginning()
        toTop.to = list.contentY
        toTop.restart()
    }

    function takeInitialFocus() {
        statusCard.focusAction()
    }

    objectName: "vpn_server_list"
    clip: true
    model: screenState.serverList
    reuseItems: true
    cacheBuffer: 0
    // No current row: it would take the keyboard focus from the search
    // field, which lives in this list too.
    currentIndex: -1
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    // Room for the top part and the list's end; the parts themselves live in
    // the list's content below, at these places.
    header: Item {}
    footer: Item {}

    delegate: VpnScreenServerRow {
        width: ListView.view.width
        tv: false
    }

    Binding {
        target: list.headerItem
        property: "height"
        value: top.height
        when: list.headerItem !== null
    }
    Binding {
        target: list.footerItem
        property: "height"
        value: listState.height + 100
        when: list.footerItem !== null
    }

    Connections {
        target: list.screenState
        function onScrollToTopRequested() {
            list.scrollToTop()
        }
    }

    NumberAnimation {
        id: toTop
        target: list
        property: "contentY"
        duration: 400
        easing.type: Easing.OutCubic
    }

    SequentialAnimation on pulse {
        running: list.screenState.shownStatus === VpnEnums.VpnConnectionStatus.connecting && list.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 1500 }
        NumberAnimation { from: 1; to: 0; duration: 1500 }
    }

    // Everything above the servers, where the header is.
    Column {
        id: top
        // A list's own children stay put; its content's children scroll.
        parent: list.contentItem
        y: list.headerItem ? list.headerItem.y : 0
        width: list.width
        topPadding: 16
        bottomPadding: 8
        spacing: 12

        VpnScreenBlockedBanner {
            x: 16
            width: parent.width - 32
            visible: list.screenState.accountBlockedMessage.length > 0
            title: list.tr(list.screenState.accountBlockedTitle)
            message: list.tr(list.screenState.accountBlockedMessage)
            onHelpRequested: TvNavigation.openHelp(list, AppContext.router)
        }

        VpnStatusCard {
            id: statusCard
            x: 16
            width: parent.width - 32
            tv: false
            status: list.screenState.shownStatus
            connectingMessage: list.screenState.cardConnectingMessage
            server: AppContext.vpnState.connectedServer ?? null
            durationSeconds: list.screenState.durationSeconds
            realIp: AppContext.vpnState.realIp
            vpnIp: AppContext.vpnState.vpnIp
            traffic: list.screenState.traffic
            pulse: list.pulse
            offerCancel: list.screenState.offerCancel
            onActivated: list.screenState.activateCard()
        }

        VpnScreenNotice {
            objectName: "vpn_simulated_notice"
            x: 16
            width: parent.width - 32
            visible: list.screenState.tunnelSimulated
            text: AppContext.l10n.tr("simulatedTunnel", AppContext.l10n.revision)
        }

        VpnScreenNotice {
            objectName: "vpn_storage_notice"
            x: 16
            width: parent.width - 32
            visible: text.length > 0
            text: list.screenState.storageNotice
        }

        VpnScreenFailedNotice {
            x: 16
            width: parent.width - 32
            visible: list.screenState.autoConnectFailureShown
            reason: list.screenState.autoConnectFailureText
        }

        Row {
            x: 16
            width: parent.width - 32
            spacing: 12

            VpnScreenToggleOption {
                width: (parent.width - parent.spacing) / 2
                label: list.tr("autoConnect")
                switchName: "vpn_auto_connect"
                checked: AppContext.settings.vpnAutoConnect
                onToggled: (value) => list.screenState.changeAutoConnect(value)
            }
            VpnScreenToggleOption {
                width: (parent.width - parent.spacing) / 2
                label: list.tr("launchOnStartup")
                switchName: "vpn_launch_on_startup"
                checked: list.screenState.launchOnStartup
                onToggled: (value) => list.screenState.setLaunchOnStartup(value)
            }
        }

        VpnScreenSearchField {
            x: 16
            width: parent.width - 32
            hintText: list.tr("searchServers")
            exitWithArrows: true
            onEdited: (text) => list.screenState.query = text
            Component.onCompleted: text = list.screenState.query
        }

        VpnScreenRegionStrip {
            x: 16
            width: parent.width - 32
            height: 48
        }
    }

    // Loading, the error or the empty region, where the footer is.
    VpnScreenListState {
        id: listState
        parent: list.contentItem
        y: list.footerItem ? list.footerItem.y : 0
        width: list.width
        height: implicitHeight
        screenState: list.screenState
        availableHeight: Math.max(260, list.height - top.height - 100)
    }
}
