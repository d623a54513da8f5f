import QtQuick
import QtQuick.Shapes

// A small line icon drawn on a 24-unit grid: "search", "clear", "refresh",
// "error".
Item {
    id: icon

    property string name: "error"
    property real size: 24
    property color color: "black"
    readonly property real unit: size / 24

    implicitWidth: size
    implicitHeight: size

    Shape {
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            strokeColor: icon.color
            strokeWidth: 2 * icon.unit
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin

            PathSvg {
                path: {
                    const u = icon.unit
                    const p = (x, y) => (x * u) + " " + (y * u)
                    switch (icon.name) {
                    case "search":
                        return "M " + p(16, 10) + " A " + p(6, 6) + " 0 1 1 " + p(4, 10) + " A " + p(6, 6) + " 0 1 1 "
                                + p(16, 10) + " M " + p(14.5, 14.5) + " L " + p(20, 20)
                    case "clear":
                        return "M " + p(6, 6) + " L " + p(18, 18) + " M " + p(18, 6) + " L " + p(6, 18)
                    case "refresh":
                        return "M " + p(18.5, 8.5) + " A " + p(7.5, 7.5) + " 0 1 0 " + p(19.2, 14)
                                + " M " + p(19, 3.5) + " L " + p(19, 8.8) + " L " + p(13.7, 8.8)
                    default:
                        return "M " + p(21, 12) + " A " + p(9, 9) + " 0 1 1 " + p(3, 12) + " A " + p(9, 9) + " 0 1 1 "
                                + p(21, 12) + " M " + p(12, 7.5) + " L " + p(12, 13) + " M " + p(12, 16.5) + " L "
                                + p(12, 16.6)
                    }
                }
            }
        }
    }
}
