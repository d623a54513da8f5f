import QtQuick
import QtQuick.Controls
import Corvane

// Shows the connection card (both forms), a list of server tiles or the VPN
// options section inside the application's root scope, as the screens will.
AppScope {
    id: harness

    property string scene
    property int activations: 0
    property int taps: 0
    // The tiles' servers (VpnServer values) and which one is selected.
    property var servers: []
    property int selectedIndex: -1

    width: 480
    height: 760

    Loader {
        id: loader
        objectName: "scene_" + harness.scene
        anchors.fill: parent
        anchors.topMargin: 16
        sourceComponent: {
            switch (harness.scene) {
            case "card": return card
            case "tvcard": return tvCard
            case "tiles": return tiles
            case "tvtiles": return tvTiles
            case "section": return section
            default: return null
            }
        }
    }

    Component {
        id: card
        Item {
            VpnStatusCard {
                x: 16
                width: parent.width - 32
                height: implicitHeight
                onActivated: harness.activations++
            }
        }
    }

    Component {
        id: tvCard
        Item {
            VpnStatusCard {
                x: 16
                width: parent.width - 32
                height: implicitHeight
                tv: true
                onActivated: harness.activations++
            }
        }
    }

    Component {
        id: tiles
        Column {
            Repeater {
                model: harness.servers
                VpnServerTile {
                    required property var modelData
                    required property int index
                    objectName: "tile_" + index
                    width: parent.width
                    server: modelData
                    selected: index === harness.selectedIndex
                    onTapped: harness.taps++
                }
            }
        }
    }

    Component {
        id: tvTiles
        Column {
            Repeater {
                model: harness.servers
                VpnServerTile {
                    required property var modelData
                    required property int index
                    objectName: "tile_" + index
                    width: parent.width
                    tv: true
                    server: modelData
                    selected: index === harness.selectedIndex
                    onTapped: harness.taps++
                }
            }
        }
    }

    Component {
        id: section
        Item {
            VpnOptionsSection {
                objectName: "vpn_options_section"
                width: parent.width
                height: implicitHeight
            }
        }
    }
}
