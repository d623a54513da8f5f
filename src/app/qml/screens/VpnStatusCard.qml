import QtQuick
import QtQuick.Controls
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

    // The user activated the card (or its television button) while it may act.
    signal activated()

    objectName: "vpn_status_card"
    implicitHeight: 240
}
