import QtQuick
import QtQuick.Shapes
import Corvane

// The round mark in the middle of the connection card: a turning arc while
// the tunnel is coming up or going down, else a shield (connected) or a power
// symbol. It breathes with the screen's pulse while connecting.
Item {
    id: mark

    property real size: 88
    property int status: VpnEnums.VpnConnectionStatus.disconnected
    // 0..1, the screen's back-and-forth pulse.
    property real pulse: 0
    property color foreground: "white"

    readonly property bool busy: VpnStatusCardRules.isBusy(status)
    readonly property real inset: size * 24 / 88

    implicitWidth: size
    implicitHeight: size
    scale: status === VpnEnums.VpnConnectionStatus.connecting ? 1 + 0.08 * pulse : 1

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(mark.foreground.r, mark.foreground.g, mark.foreground.b, 0.15)
    }

    Shape {
        id: progress
        objectName: "vpn_status_progress"
        x: mark.inset
        y: mark.inset
        width: mark.size - 2 * mark.inset
        height: width
        visible: mark.busy
        antialiasing: true

        ShapePath {
            strokeColor: mark.foreground
            strokeWidth: 3
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: progress.width / 2
                centerY: progress.height / 2
                radiusX: progress.width / 2 - 1.5
                radiusY: progress.height / 2 - 1.5
                startAngle: -90
                sweepAngle: 270
            }
        }

        RotationAnimator on rotation {
            running: progress.visible
            loops: Animation.Infinite
            from: 0
            to: 360
            duration: 1000
        }
    }

    AppIcon {
        objectName: "vpn_status_glyph"
        anchors.centerIn: parent
        visible: !mark.busy
        size: mark.size * 40 / 88
        color: mark.foreground
        name: mark.status === VpnEnums.VpnConnectionStatus.connected ? "shield" : "power"
    }
}
