import QtQuick

// The face of the connection card: its gradient from top-start to bottom-end
// and its edge. A change of either blends over 600 ms.
//
// The diagonal gradient is two plain ones: top to bottom, and start to end
// over it at opacity w²/(w² + h²), which gives every point the colour of the
// diagonal. Unlike a Shape, rounded Rectangles let the software renderer
// repaint only what changed over them (the texts that tick each second).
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

    Rectangle {
        anchors.fill: parent
        radius: face.radius
        antialiasing: true
        gradient: Gradient {
            GradientStop { position: 0; color: face.from }
            GradientStop { position: 1; color: face.to }
        }
    }

    Rectangle {
        readonly property real widthSquared: face.width * face.width

        anchors.fill: parent
        radius: face.radius
        antialiasing: true
        opacity: widthSquared > 0 ? widthSquared / (widthSquared + face.height * face.height) : 0
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: face.LayoutMirroring.enabled ? face.to : face.from }
            GradientStop { position: 1; color: face.LayoutMirroring.enabled ? face.from : face.to }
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
