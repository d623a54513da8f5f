import QtQuick
import QtQuick.Shapes
import QtQuick.Templates as T

// A turning accent arc.
T.BusyIndicator {
    id: control

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 4

    contentItem: Shape {
        implicitWidth: 40
        implicitHeight: 40
        visible: control.running
        opacity: control.running ? 1 : 0

        ShapePath {
            strokeColor: control.palette.highlight
            strokeWidth: 4
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: control.availableWidth / 2
                centerY: control.availableHeight / 2
                radiusX: control.availableWidth / 2 - 2
                radiusY: control.availableHeight / 2 - 2
                startAngle: 0
                sweepAngle: 270
            }
        }

        RotationAnimator on rotation {
            running: control.running && control.visible
            loops: Animation.Infinite
            from: 0
            to: 360
            duration: 1000
        }
    }
}
