import QtQuick
import Corvane

// The horizontally scrolling strip of region chips: "all", then one chip per
// region in region order with the region's fixed English label. It reads and
// sets the selected region of the server catalogue.
Flickable {
    id: strip
    objectName: "vpn_region_strip"

    readonly property string selectedRegion: AppContext.vpnServers.selectedRegion

    implicitHeight: 48
    contentWidth: chips.width
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    // A right-to-left strip starts at its right end, where the first chip is.
    onWidthChanged: _showFirstChip()
    onContentWidthChanged: _showFirstChip()
    LayoutMirroring.onEnabledChanged: _showFirstChip()
    Component.onCompleted: _showFirstChip()

    // A mouse wheel turns the strip too (a flickable scrolls only along its
    // own axis): towards the strip's end, mirrored with it.
    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: (event) => {
            const delta = event.angleDelta.y !== 0 ? event.angleDelta.y : event.angleDelta.x
            const furthest = Math.max(0, strip.contentWidth - strip.width)
            const towardsEnd = strip.LayoutMirroring.enabled ? delta : -delta
            strip.contentX = Math.max(0, Math.min(furthest, strip.contentX + towardsEnd))
        }
    }

    Row {
        id: chips
        height: strip.height
        spacing: 8

        RegionChip {
            objectName: "vpn_region_all"
            anchors.verticalCenter: parent.verticalCenter
            label: AppContext.l10n.tr("all", AppContext.l10n.revision)
            selected: strip.selectedRegion.length === 0
            onChosen: AppContext.vpnServers.selectedRegion = ""
            onFocusedChanged: if (focused) strip._reveal(this)
        }

        RegionChip {
            objectName: "vpn_region_americas"
            anchors.verticalCenter: parent.verticalCenter
            label: "Americas"
            selected: strip.selectedRegion === "americas"
            onChosen: AppContext.vpnServers.selectedRegion = "americas"
            onFocusedChanged: if (focused) strip._reveal(this)
        }
        RegionChip {
            objectName: "vpn_region_europe"
            anchors.verticalCenter: parent.verticalCenter
            label: "Europe"
            selected: strip.selectedRegion === "europe"
            onChosen: AppContext.vpnServers.selectedRegion = "europe"
            onFocusedChanged: if (focused) strip._reveal(this)
        }
        RegionChip {
            objectName: "vpn_region_asia"
            anchors.verticalCenter: parent.verticalCenter
            label: "Asia-Pacific"
            selected: strip.selectedRegion === "asia"
            onChosen: AppContext.vpnServers.selectedRegion = "asia"
            onFocusedChanged: if (focused) strip._reveal(this)
        }
        RegionChip {
            objectName: "vpn_region_middleEast"
            anchors.verticalCenter: parent.verticalCenter
            label: "Middle East"
            selected: strip.selectedRegion === "middleEast"
            onChosen: AppContext.vpnServers.selectedRegion = "middleEast"
            onFocusedChanged: if (focused) strip._reveal(this)
        }
        RegionChip {
            objectName: "vpn_region_africa"
            anchors.verticalCenter: parent.verticalCenter
            label: "Africa"
            selected: strip.selectedRegion === "africa"
            onChosen: AppContext.vpnServers.selectedRegion = "africa"
            onFocusedChanged: if (focused) strip._reveal(this)
        }
    }

    function _showFirstChip() {
        contentX = LayoutMirroring.enabled ? Math.max(0, contentWidth - width) : 0
    }

    // Keeps a chip that takes the keyboard focus in view.
    function _reveal(item) {
        const area = item.mapToItem(chips, 0, 0, item.width, item.height)
        if (area.x < contentX)
            contentX = area.x
        else if (area.x + area.width > contentX + width)
            contentX = Math.min(area.x + area.width - width, Math.max(0, contentWidth - width))
    }
}
