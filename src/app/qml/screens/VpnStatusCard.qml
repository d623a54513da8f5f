import QtQuick
import CorvaneStyle
import Corvane

// The large connection card at the top of the VPN screen. It holds no state:
// the screen hands it everything it shows.
Item {
    id: card

    // The compact form of the two-pane layout.
    property bool tv: false
    // VpnConnectionStatus to show (connecting while the screen's own connect runs).
    property int status: VpnEnums.VpnConnectionStatus.disconnected
    // The rotating connecting message, or "" for none.
    property string connectingMessage
    // The connected server (a VpnServer value), or null.
    property var server: null
    property int durationSeconds: 0
    property string realIp
    property string vpnIp
    // An object with `uploaded` and `downloaded` texts, or null.
    property var traffic: null
    // 0..1, the screen's back-and-forth pulse.
    property real pulse: 0
    // Show "tapToCancel" and accept taps while connecting.
    property bool offerCancel: false
    // The engine in use; follows the shared value unless the screen sets it.
    property int vpnProtocol: AppContext.vpnState.vpnProtocol

    readonly property bool busy: VpnStatusCardRules.isBusy(status)
    readonly property color primaryColor: AppContext.branding.primaryColor
    readonly property color gradientFrom: VpnStatusCardRules.gradientFrom(status, primaryColor)
    readonly property color gradientTo: VpnStatusCardRules.gradientTo(status, primaryColor)
    readonly property color foreground: VpnStatusCardRules.foregroundColor(status, primaryColor)
    // The television button's fill once it is not idle (its label must read on it).
    readonly property color tvButtonFill: VpnStatusCardRules.tvButtonFillColor(status, primaryColor)
    readonly property color borderColor: VpnStatusCardRules.hasBorder(status) ? PaletteScope.colors.brandEdge
                                                                              : "transparent"
    readonly property string statusText: status === VpnEnums.VpnConnectionStatus.connecting && connectingMessage.length > 0
                                         ? connectingMessage : tr(VpnStatusCardRules.statusTextKey(status))
    readonly property bool detailsShown: status === VpnEnums.VpnConnectionStatus.connected
                                         && server !== null && server !== undefined
    readonly property real radius: tv ? 20 : 24
    readonly property real margin: tv ? 20 : 24

    // The user activated the card (or its television button) while it may act.
    signal activated()

    function tr(key) {
        return AppContext.l10n.tr(key, AppContext.l10n.revision)
    }

    // Moves the keyboard focus to the card, or to the television form's connect button.
    function focusAction() {
        form.forceActiveFocus(Qt.OtherFocusReason)
    }

    function fg(alpha) {
        return Qt.rgba(foreground.r, foreground.g, foreground.b, alpha)
    }

    objectName: "vpn_status_card"
    implicitWidth: 360
    implicitHeight: form.implicitHeight + 2 * margin

    Behavior on implicitHeight {
        NumberAnimation { duration: 600; easing.type: Easing.InOutCubic }
    }

    // The 6.4 linter does not see this file's ids inside its components; they do at run time.
    // qmllint disable unqualified
    Component {
        id: standardForm

        DpadActivatable {
            id: activatable

            readonly property real contentHeight: column.implicitHeight

            implicitHeight: contentHeight
            radius: card.radius
            autofocus: true
            label: card.statusText
            onActivated: {
                if (VpnStatusCardRules.acceptsActivation(card.status, card.offerCancel))
                    card.activated()
            }

            Item {
                clip: true

                VpnStatusCardFace {
                    anchors.fill: parent
                    from: card.gradientFrom
                    to: card.gradientTo
                    edge: card.borderColor
                    radius: card.radius
                }

                Column {
                    id: column
                    x: card.margin
                    y: card.margin
                    width: parent.width - 2 * card.margin

                    VpnStatusCenterIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        size: 88
                        status: card.status
                        pulse: card.pulse
                        foreground: card.foreground
                    }
                    Item { width: 1; height: 16 }
                    VpnStatusLine {
                        width: parent.width
                        text: card.statusText
                        pixelSize: AppContext.theme.titleLarge.pixelSize
                        color: card.foreground
                    }
                    Item {
                        width: 1
                        height: 4
                        visible: tapToConnect.visible
                    }
                    Label {
                        id: tapToConnect
                        objectName: "vpn_tap_to_connect"
                        width: parent.width
                        visible: card.status === VpnEnums.VpnConnectionStatus.disconnected
                        text: card.tr("tapToConnect")
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: AppContext.theme.bodySmall.pixelSize
                        color: card.fg(0.8)
                    }
                    Item {
                        width: 1
                        height: 4
                        visible: card.offerCancel
                    }
                    Label {
                        objectName: "vpn_tap_to_cancel"
                        width: parent.width
                        visible: card.offerCancel
                        text: card.tr("tapToCancel")
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: AppContext.theme.bodySmall.pixelSize
                        font.weight: Font.DemiBold
                        color: card.foreground
                    }
                    Item {
                        width: 1
                        height: 20
                        visible: card.detailsShown
                    }
                    Rectangle {
                        width: parent.width
                        height: 1
                        visible: card.detailsShown
                        color: card.fg(0.25)
                    }
                    Item {
                        width: 1
                        height: 4
                        visible: card.detailsShown
                    }
                    VpnStatusDetails {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(440, parent.width)
                        visible: card.detailsShown
                        foreground: card.foreground
                        server: card.server
                        durationSeconds: card.durationSeconds
                        realIp: card.realIp
                        vpnIp: card.vpnIp
                        vpnProtocol: card.vpnProtocol
                        traffic: card.traffic
                    }
                }
            }
        }
    }

    Component {
        id: tvForm

        Item {
            id: tvCard

            readonly property bool buttonEnabled: VpnStatusCardRules.tvButtonEnabled(card.status, card.offerCancel)
            readonly property bool idle: card.status === VpnEnums.VpnConnectionStatus.disconnected

            implicitHeight: column.implicitHeight
            clip: true
            focus: true

            VpnStatusCardFace {
                anchors.fill: parent
                from: card.gradientFrom
                to: card.gradientTo
                edge: card.borderColor
                radius: card.radius
            }

            Column {
                id: column
                x: card.margin
                y: card.margin
                width: parent.width - 2 * card.margin

                Row {
                    width: parent.width
                    spacing: 14

                    VpnStatusCenterIcon {
                        id: tvIcon
                        anchors.verticalCenter: parent.verticalCenter
                        size: 52
                        status: card.status
                        pulse: card.pulse
                        foreground: card.foreground
                    }
                    Label {
                        objectName: "vpn_tv_state"
                        horizontalAlignment: Text.AlignLeft
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - tvIcon.width - parent.spacing
                        text: tvCard.idle ? card.tr(VpnStatusCardRules.tvStateKey(card.status)) : card.statusText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        lineHeightMode: Text.ProportionalHeight
                        lineHeight: 1.2
                        font.pixelSize: 22
                        font.weight: Font.Bold
                        color: card.foreground
                    }
                }
                Item { width: 1; height: 16 }
                DpadActivatable {
                    id: tvButton
                    objectName: "vpn_tv_connect_button"
                    width: parent.width
                    height: 52
                    radius: 14
                    autofocus: true
                    // Entering the television shell's home puts the focus here.
                    Component.onCompleted: TvEntryFocus.registerItem(tvButton)
                    Component.onDestruction: TvEntryFocus.unregisterItem(tvButton)
                    label: buttonLabel.text
                    onActivated: {
                        if (tvCard.buttonEnabled)
                            card.activated()
                    }

                    Rectangle {
                        radius: 14
                        color: tvCard.idle ? PaletteScope.colors.brand : card.tvButtonFill
                        border.width: tvCard.idle && PaletteScope.colors.hasBrandOutline ? 1 : 0
                        border.color: PaletteScope.colors.border

                        Behavior on color { ColorAnimation { duration: 300 } }

                        Label {
                            id: buttonLabel
                            objectName: "vpn_tv_connect_label"
                            anchors.fill: parent
                            leftPadding: 16
                            rightPadding: 16
                            text: card.tr(VpnStatusCardRules.tvButtonKey(card.status, card.offerCancel))
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 18
                            font.weight: Font.Bold
                            color: tvCard.idle ? PaletteScope.colors.onBrand : card.foreground
                            opacity: tvCard.buttonEnabled ? 1 : 0.7

                            Behavior on color { ColorAnimation { duration: 300 } }
                        }
                    }
                }
                Item {
                    width: 1
                    height: 14
                    visible: card.detailsShown
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    visible: card.detailsShown
                    color: card.fg(0.25)
                }
                Item {
                    width: 1
                    height: 2
                    visible: card.detailsShown
                }
                VpnStatusDetails {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(440, parent.width)
                    visible: card.detailsShown
                    tv: true
                    foreground: card.foreground
                    server: card.server
                    durationSeconds: card.durationSeconds
                    realIp: card.realIp
                    vpnIp: card.vpnIp
                    vpnProtocol: card.vpnProtocol
                    traffic: card.traffic
                }
            }
        }
    }
    // qmllint enable unqualified

    Item {
        id: frame
        width: card.width
        height: card.height

        transform: Translate {
            id: entryShift
        }

        Loader {
            id: form
            anchors.fill: parent
            // The card (or its television button) is the control that takes the focus first.
            focus: true
            sourceComponent: card.tv ? tvForm : standardForm
        }
    }

    // The standard card fades in while sliding down from 5% of its height above.
    ParallelAnimation {
        id: entrance
        NumberAnimation {
            target: frame
            property: "opacity"
            from: 0
            to: 1
            duration: 500
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            target: entryShift
            property: "y"
            from: -0.05 * card.implicitHeight
            to: 0
            duration: 500
            easing.type: Easing.OutCubic
        }
    }

    Component.onCompleted: if (!tv) entrance.start()
}
