import QtQuick
import CorvaneStyle
import Corvane

// One row of the server list (a delegate of its ListView): a region heading
// or a server tile. Named "vpn_region_heading_<region>" or "vpn_server_<id>".
// A tapped tile is handed to the list's model, which tells the screen. The
// list's current row passes the list's focus on to its tile.
FocusScope {
    id: row

    required property int index
    required property string kind
    required property var server
    required property string serverId
    required property string region
    required property string regionLabel
    required property bool selected
    // The television forms (two-pane layout).
    property bool tv: false

    readonly property bool heading: kind === "heading"
    // The list keeps rows that scrolled away or were removed for reuse; such
    // a row is not on screen: it is hidden (it keeps its last place, which may
    // be outside the list) and answers to no name.
    property bool pooled: false

    objectName: pooled ? "" : heading ? "vpn_region_heading_" + region : "vpn_server_" + serverId
    visible: !pooled

    ListView.onPooled: pooled = true
    ListView.onReused: pooled = false

    implicitHeight: heading ? headingLabel.implicitHeight : tile.implicitHeight

    Label {
        id: headingLabel
        objectName: "vpn_region_heading_label"
        width: row.width
        visible: row.heading
        leftPadding: 16
        rightPadding: 16
        topPadding: row.tv ? 12 : 16
        bottomPadding: 6
        text: row.heading ? row.regionLabel : ""
        font.pixelSize: row.tv ? 14 : AppContext.theme.titleSmall.pixelSize
        font.weight: Font.Bold
        font.letterSpacing: 0.5
        color: PaletteScope.colors.textSecondary
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
    }

    // The tile is made from its file (so that it can be bound from out
    // here) once the row first shows a server, and then kept: rows change
    // between heading and server as the search changes, and building tiles
    // again each time would cost more than the search itself. On a heading
    // row it stays hidden with the server it showed last.
    Loader {
        id: tile
        width: row.width
        focus: true
        visible: !row.heading
        active: !row.heading || item !== null
        source: "VpnServerTile.qml"
    }
    Binding {
        target: tile.item
        property: "server"
        value: row.server
        when: tile.item !== null && !row.heading
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: tile.item
        property: "selected"
        value: row.selected
        when: tile.item !== null
    }
    Binding {
        target: tile.item
        property: "current"
        value: row.ListView.isCurrentItem && row.ListView.view !== null && row.ListView.view.activeFocus
        when: tile.item !== null
    }
    Binding {
        target: tile.item
        property: "tv"
        value: row.tv
        when: tile.item !== null
    }
    Connections {
        target: tile.item
        ignoreUnknownSignals: true
        function onTapped() {
            row.ListView.view.model.activate(row.index)
        }
    }
}
