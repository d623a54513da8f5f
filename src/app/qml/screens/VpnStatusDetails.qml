import QtQuick
import Corvane

// The connected details of the connection card: place, duration, addresses,
// protocol and, when known, the traffic; one row each, divided by hairlines.
Column {
    id: details

    property bool tv: false
    property color foreground: "white"
    // A VpnServer value.
    property var server: null
    property int durationSeconds: 0
    property string realIp
    property string vpnIp
    property int vpnProtocol: VpnEnums.VpnProtocol.openVpn
    // An object with `uploaded` and `downloaded` texts, or null.
    property var traffic: null

    readonly property bool hasTraffic: traffic !== null && traffic !== undefined
    readonly property color hairline: Qt.rgba(foreground.r, foreground.g, foreground.b, 0.2)

    function tr(key) {
        return AppContext.l10n.tr(key, AppContext.l10n.revision)
    }

    width: 440

    VpnStatusDetailRow {
        width: details.width
        tv: details.tv
        foreground: details.foreground
        objectName: "vpn_detail_location_row"
        label: details.tr("location")
        leading: details.server ? details.server.flagEmoji : ""
        value: details.server ? details.server.placeShort : ""
        valueName: "vpn_detail_location"
    }
    Rectangle {
        width: details.width
        height: 1
        color: details.hairline
    }
    VpnStatusDetailRow {
        width: details.width
        tv: details.tv
        foreground: details.foreground
        objectName: "vpn_detail_duration_row"
        label: details.tr("connectionDuration")
        value: VpnStatusCardRules.formatDuration(details.durationSeconds)
        valueName: "vpn_detail_duration"
    }
    Rectangle {
        width: details.width
        height: 1
        color: details.hairline
    }
    VpnStatusDetailRow {
        width: details.width
        tv: details.tv
        foreground: details.foreground
        objectName: "vpn_detail_real_ip_row"
        label: details.tr("realIp")
        value: details.realIp
        valueName: "vpn_detail_real_ip"
    }
    Rectangle {
        width: details.width
        height: 1
        color: details.hairline
    }
    VpnStatusDetailRow {
        width: details.width
        tv: details.tv
        foreground: details.foreground
        objectName: "vpn_detail_vpn_ip_row"
        label: details.tr("vpnIp")
        value: details.vpnIp.length > 0 ? details.vpnIp : "--"
        valueName: "vpn_detail_vpn_ip"
    }
    Rectangle {
        width: details.width
        height: 1
        color: details.hairline
    }
    VpnStatusDetailRow {
        width: details.width
        tv: details.tv
        foreground: details.foreground
        objectName: "vpn_detail_protocol_row"
        label: details.tr("protocol")
        value: details.vpnProtocol === VpnEnums.VpnProtocol.wireGuard ? "WireGuard" : "OpenVPN"
        valueName: "vpn_detail_protocol"
    }
    Rectangle {
        width: details.width
        height: 1
        color: details.hairline
        visible: details.hasTraffic
    }
    VpnStatusDetailRow {
        width: details.width
        tv: details.tv
        foreground: details.foreground
        objectName: "vpn_detail_uploaded_row"
        visible: details.hasTraffic
        label: details.tr("bytesUploaded")
        value: details.hasTraffic ? details.traffic.uploaded : ""
        valueName: "vpn_detail_uploaded"
    }
    Rectangle {
        width: details.width
        height: 1
        color: details.hairline
        visible: details.hasTraffic
    }
    VpnStatusDetailRow {
        width: details.width
        tv: details.tv
        foreground: details.foreground
        objectName: "vpn_detail_downloaded_row"
        visible: details.hasTraffic
        label: details.tr("bytesDownloaded")
        value: details.hasTraffic ? details.traffic.downloaded : ""
        valueName: "vpn_detail_downloaded"
    }
}
