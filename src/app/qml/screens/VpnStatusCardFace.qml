import QtQuick
import QtQuick.Shapes

// The face of the connection card: its gradient from top-start to bottom-end
// and its edge. A change of either blends over 600 ms.
Item {
    id: face

    property color from: "#FF3A3A3A"
    property color to: "#FF2A2A2A"
    // Transparent for none.
    property color edge: "transparent"
    property real radius: 24

    Behavior on from { ColorAnimation { duration: 600; easing.type: Easing.InOutCubic } }
    Behavior on to { ColorAnimation { duration: 600; easing.type: Easing.InOutCubic } }
    Behavior on edge { ColorAnimation { duration: 600; easing.type: Easing.InOutCubic } }

    Shape {
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            strokeColor: "transparent"
            strokeWidth: 0
            fillGradient: LinearGradient {
                x1: face.LayoutMirroring.enabled ? face.width : 0
                y1: 0
                x2: face.LayoutMirroring.enabled ? 0 : face.width
                y2: face.height
                GradientStop { position: 0; color: face.from }
                GradientStop { position: 1; color: face.to }
            }
            PathSvg {
                path: {
                    const w = face.width
                    const h = face.height
                    const r = Math.min(face.radius, w / 2, h / 2)
                    return "M " + r + " 0 L " + (w - r) + " 0 A " + r + " " + r + " 0 0 1 " + w + " " + r
                            + " L " + w + " " + (h - r) + " A " + r + " " + r + " 0 0 1 " + (w - r) + " " + h
                            + " L " + r + " " + h + " A " + r + " " + r + " 0 0 1 0 " + (h - r)
                            + " L 0 " + r + " A " + r + " " + r + " 0 0 1 " + r + " 0 Z"
                }
            }
        }
    }

    Rectangle {
        objectName: "vpn_status_card_border"
        anchors.fill: parent
        radius: face.radius
        color: "transparent"
        border.width: 1
        border.color: face.edge
    }
}
