import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// The VPN screen's two-pane layout (wide desktop windows and televisions):
// the card and the switches on the left, scrolling by themselves; search,
// region chips and the servers on the right. Rows and headings use their
// television forms.
Item {
    id: panes

    required property VpnScreenState screenState
    readonly property bool tv: AppContext.isTv
    // 0..1 and back over 1500 ms each way while connecting.
    property real pulse

    function tr(key) {
        return AppContext.l10n.tr(key, AppContext.l10n.revision)
    }

    function takeInitialFocus() {
        statusCard.focusAction()
    }

    SequentialAnimation on pulse {
        running: panes.screenState.shownStatus === VpnEnums.VpnConnectionStatus.connecting && panes.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 1500 }
        NumberAnimation { from: 1; to: 0; duration: 1500 }
    }

    RowLayout {
        id: row
        // Televisions use the whole area; desktops keep a margin.
        anchors.fill: parent
        anchors.leftMargin: panes.tv ? 0 : 24
        anchors.topMargin: panes.tv ? 0 : 20
        anchors.rightMargin: panes.tv ? 0 : 24
        spacing: 24

        Flickable {
            id: leftPane
            objectName: "vpn_left_pane"
            Layout.preferredWidth: panes.screenState.leftPaneWidth(row.width, panes.tv)
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: leftColumn.height
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: leftColumn
                width: leftPane.width

                VpnScreenBlockedBanner {
                    width: parent.width
                    visible: panes.screenState.accountBlockedMessage.length > 0
                    title: panes.tr(panes.screenState.accountBlockedTitle)
                    message: panes.tr(panes.screenState.accountBlockedMessage)
                    onHelpRequested: TvNavigation.openHelp(panes, AppContext.router)
                }
                Item {
                    width: 1
                    height: 12
                    visible: panes.screenState.accountBlockedMessage.length > 0
                }

                VpnStatusCard {
                    id: statusCard
                    width: parent.width
                    tv: true
                    status: panes.screenState.shownStatus
                    connectingMessage: panes.screenState.cardConnectingMessage
                    server: AppContext.vpnState.connectedServer ?? null
                    durationSeconds: panes.screenState.durationSeconds
                    realIp: AppContext.vpnState.realIp
                    vpnIp: AppContext.vpnState.vpnIp
                    traffic: panes.screenState.traffic
                    pulse: panes.pulse
                    offerCancel: panes.screenState.offerCancel
                    onActivated: panes.screenState.activateCard()
                }

                VpnScreenNotice {
                    objectName: "vpn_simulated_notice"
                    width: parent.width
                    visible: panes.screenState.tunnelSimulated
                    text: AppContext.l10n.tr("simulatedTunnel", AppContext.l10n.revision)
                }

                VpnScreenNotice {
                    objectName: "vpn_storage_notice"
                    width: parent.width
                    visible: text.length > 0
                    text: panes.screenState.storageNotice
                }

                Item {
                    width: 1
                    height: 12
                    visible: panes.screenState.autoConnectFailureShown
                }
                VpnScreenFailedNotice {
                    width: parent.width
                    visible: panes.screenState.autoConnectFailureShown
                    reason: panes.screenState.autoConnectFailureText
                }

                Item {
                    width: 1
                    height: 12
                }
                VpnScreenTvToggleRow {
                    objectName: "vpn_auto_connect"
                    width: parent.width
                    text: panes.tr("autoConnect")
                    checked: AppContext.settings.vpnAutoConnect
                    onToggled: (value) => panes.screenState.changeAutoConnect(value)
                }

                // Desktops only: a television has no start-up to speak of.
                Item {
                    width: 1
                    height: 8
                    visible: !panes.tv
                }
                VpnScreenTvToggleRow {
                    objectName: "vpn_launch_on_startup"
                    width: parent.width
                    visible: !panes.tv
                    text: panes.tr("launchOnStartup")
                    checked: panes.screenState.launchOnStartup
                    onToggled: (value) => panes.screenState.setLaunchOnStartup(value)
                }

                Item {
                    width: 1
                    height: 20
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            VpnScreenSearchField {
                id: searchField
                Layout.fillWidth: true
                visible: !panes.tv
                hintText: panes.tr("searchServers")
                onEdited: (text) => panes.screenState.query = text
                Component.onCompleted: text = panes.screenState.query
            }
            TvSearchField {
                objectName: "vpn_search_field"
                Layout.fillWidth: true
                visible: panes.tv
                hintText: panes.tr("searchServers")
                onEdited: (text) => panes.screenState.query = text
                Component.onCompleted: text = panes.screenState.query
            }

            Item {
                Layout.preferredHeight: 8
            }
            VpnScreenRegionStrip {
                Layout.fillWidth: true
                Layout.preferredHeight: 48
            }
            Item {
                Layout.preferredHeight: 6
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListView {
                    id: list
                    objectName: "vpn_server_list"
                    anchors.fill: parent
                    clip: true
                    model: panes.screenState.serverList
                    reuseItems: true
                    cacheBuffer: 0
                    // Set when the list first takes the focus.
                    currentIndex: -1
                    highlightFollowsCurrentItem: false
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    // One stop for Tab; the keys move its current row.
                    activeFocusOnTab: count > 0
                    Accessible.role: Accessible.List
                    Accessible.name: panes.tr("serverList")
                    Keys.onPressed: (event) => listKeys.handle(event)
                    onActiveFocusChanged: if (activeFocus) listKeys.settle()

                    VpnServerListKeys {
                        id: listKeys
                        list: list
                        searchField: panes.tv ? null : searchField
                    }

                    // Television rows only on a television: a desktop window
                    // has room for the country and the measured latency.
                    delegate: VpnScreenServerRow {
                        width: ListView.view.width
                        tv: AppContext.isTv
                    }
                    footer: Item {
                        width: 1
                        height: 8
                    }

                    // A new search or region shows its list from the start.
                    Connections {
                        target: list.model
                        function onQueryChanged() {
                            list.positionViewAtBeginning()
                        }
                        function onGroupedChanged() {
                            list.positionViewAtBeginning()
                        }
                    }
                    Connections {
                        target: AppContext.vpnServers
                        function onSelectedRegionChanged() {
                            list.positionViewAtBeginning()
                        }
                    }
                }

                VpnScreenListState {
                    width: parent.width
                    height: implicitHeight
                    // The progress indicator sits at the top, the rest in the middle.
                    y: mode === "loading" ? 0 : (parent.height - height) / 2
                    screenState: panes.screenState
                    availableHeight: parent.height
                }
            }
        }
    }
}
