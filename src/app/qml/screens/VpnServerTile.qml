import QtQuick
import CorvaneStyle
import Corvane

// One row of the server list: flag, place, country, latency and a mark for
// the connected server or one that is not online.
Item {
    id: tile

    // A VpnServer value.
    property var server
    property bool selected: false
    property bool tv: false
    // The list's current row while the list has the focus.
    property bool current: false

    signal tapped()

    readonly property appPalette colors: PaletteScope.colors
    readonly property bool online: server ? server.online : false
    readonly property string flag: server ? server.flagEmoji : ""
    readonly property int latency: server ? server.latency : 0

    function tr(key) {
        return AppContext.l10n.tr(key, AppContext.l10n.revision)
    }

    implicitWidth: 360
    implicitHeight: highlight.implicitHeight + 2 * (tv ? 3 : 4)

    FocusHighlight {
        id: highlight
        x: tile.tv ? 0 : 16
        y: tile.tv ? 3 : 4
        // Never negative: a text laid out in a negative width re-lays out
        // for ever.
        width: Math.max(0, tile.width - 2 * x)
        height: Math.max(0, tile.height - 2 * y)
        radius: 12
        current: tile.current

        AbstractButton {
            id: card
            objectName: "vpn_server_tile_card"
            // Offline: neither tapped nor activated, and read as unavailable.
            enabled: tile.online
            opacity: tile.online ? 1 : 0.5
            // The list is the one stop for Tab; the focus comes here when
            // this is its current row.
            focusPolicy: Qt.ClickFocus
            focus: true
            leftPadding: tile.tv ? 14 : 16
            rightPadding: leftPadding
            topPadding: tile.tv ? 9 : 14
            bottomPadding: topPadding
            implicitWidth: content.implicitWidth + leftPadding + rightPadding
            implicitHeight: content.implicitHeight + topPadding + bottomPadding
            Accessible.name: tile.server ? tile.server.place : ""
            Accessible.selectable: true
            Accessible.selected: tile.selected
            Accessible.description: tile.online ? "" : tile.tr("serverUnavailable")
            onClicked: tile.tapped()

            background: Rectangle {
                radius: 12
                color: tile.selected ? tile.colors.tint(tile.colors.accent) : tile.colors.surface
                border.width: 1
                border.color: tile.selected ? tile.colors.tint(tile.colors.accent, 0.45) : tile.colors.border

                // Tap and focus feedback, clipped to the card's corners.
                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: tile.colors.accent
                    opacity: card.pressed || card.visualFocus ? 0.12 : card.hovered ? 0.06 : 0
                }
            }

            Item {
                id: content
                x: card.leftPadding
                y: card.topPadding
                width: Math.max(0, card.availableWidth)
                height: Math.max(0, card.availableHeight)
                implicitWidth: leading.width + 14 + texts.implicitWidth + 12 + trailing.width
                implicitHeight: Math.max(leading.height, texts.implicitHeight, trailing.height)

                // A flag, or the country code on a tinted square when there is no flag.
                Item {
                    id: leading
                    readonly property bool hasFlag: tile.flag.length > 2
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: hasFlag ? flagText.implicitWidth : square.width
                    height: hasFlag ? flagText.implicitHeight : square.height

                    // Each text is laid out only where it shows: a colour
                    // emoji costs more to shape than the rest of the row.
                    Text {
                        id: flagText
                        objectName: "vpn_server_flag"
                        visible: leading.hasFlag
                        text: leading.hasFlag ? tile.flag : ""
                        textFormat: Text.PlainText
                        font.pixelSize: tile.tv ? 22 : 28
                    }
                    Rectangle {
                        id: square
                        objectName: "vpn_server_flag_square"
                        visible: !leading.hasFlag
                        width: tile.tv ? 30 : 36
                        height: width
                        radius: 8
                        color: tile.colors.tint(tile.colors.accent)

                        Text {
                            anchors.centerIn: parent
                            text: leading.hasFlag ? "" : tile.flag
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            font.weight: Font.Bold
                            color: tile.colors.textPrimary
                        }
                    }
                }

                Column {
                    id: texts
                    anchors.left: leading.right
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, content.width - leading.width - 14 - trailing.width
                                    - (trailing.width > 0 ? 12 : 0))
                    spacing: 2

                    Label {
                        objectName: "vpn_server_place"
                        horizontalAlignment: Text.AlignLeft
                        width: parent.width
                        text: tile.server ? tile.server.place : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: tile.tv ? 16 : AppContext.theme.bodyMedium.pixelSize
                        font.weight: Font.DemiBold
                        color: tile.colors.textPrimary
                    }
                    Row {
                        visible: !tile.tv
                        width: parent.width
                        spacing: 8

                        Label {
                            objectName: "vpn_server_country"
                            horizontalAlignment: Text.AlignLeft
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(0, Math.min(implicitWidth, parent.width - (latencyText.visible ? latencyText.width + 8 : 0)))
                            text: tile.server ? tile.server.country : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 12
                            color: tile.colors.textSecondary
                        }
                        Label {
                            id: latencyText
                            objectName: "vpn_server_latency"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: tile.latency > 0
                            text: visible ? tile.latency + " ms" : ""
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: tile.colors.textSecondary
                        }
                    }
                }

                // Unavailable, connected, or the way forward.
                Item {
                    id: trailing
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: unavailable.visible ? unavailable.implicitWidth : selectedMark.visible || chevron.visible ? 28 : 0
                    height: unavailable.visible ? unavailable.implicitHeight : width

                    Label {
                        id: unavailable
                        objectName: "vpn_server_unavailable"
                        visible: !tile.online
                        text: tile.tr("serverUnavailable")
                        font.pixelSize: tile.tv ? 14 : 11
                        font.weight: Font.DemiBold
                        color: tile.colors.textPrimary
                    }
                    Rectangle {
                        id: selectedMark
                        objectName: "vpn_server_selected"
                        visible: tile.online && tile.selected
                        width: 28
                        height: 28
                        radius: 14
                        color: tile.colors.accent

                        AppIcon {
                            anchors.centerIn: parent
                            name: "check"
                            size: 18
                            strokeWidth: 2.5
                            color: tile.colors.onAccent
                        }
                    }
                    AppIcon {
                        id: chevron
                        objectName: "vpn_server_chevron"
                        visible: tile.online && !tile.selected && !tile.tv
                        anchors.centerIn: parent
                        name: "chevron"
                        size: 22
                        color: tile.colors.textSecondary
                    }
                }
            }
        }
    }
}
