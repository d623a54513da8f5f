import QtQuick
import QtQuick.Shapes

// The sign-in form's line icons on a 24-unit grid: "person", "lock", "eye"
// and "eyeOff" (the eye crossed out).
Item {
    id: icon

    property string name: "person"
    property real size: 24
    property color color: "transparent"
    readonly property real unit: size / 24

    implicitWidth: size
    implicitHeight: size

    Shape {
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            strokeColor: icon.color
            strokeWidth: 1.8 * icon.unit
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin

            PathSvg {
                path: {
                    const u = icon.unit
                    const p = (x, y) => (x * u) + " " + (y * u)
                    const circle = (cx, cy, r) => "M " + p(cx + r, cy) + " A " + p(r, r) + " 0 1 1 " + p(cx - r, cy)
                                                  + " A " + p(r, r) + " 0 1 1 " + p(cx + r, cy)
                    const eye = "M " + p(2.5, 12) + " C " + p(5, 6.5) + " " + p(19, 6.5) + " " + p(21.5, 12)
                              + " C " + p(19, 17.5) + " " + p(5, 17.5) + " " + p(2.5, 12) + " Z " + circle(12, 12, 3)
                    switch (icon.name) {
                    case "lock":
                        return "M " + p(7, 11) + " L " + p(17, 11) + " A " + p(2, 2) + " 0 0 1 " + p(19, 13)
                                + " L " + p(19, 19) + " A " + p(2, 2) + " 0 0 1 " + p(17, 21)
                                + " L " + p(7, 21) + " A " + p(2, 2) + " 0 0 1 " + p(5, 19)
                                + " L " + p(5, 13) + " A " + p(2, 2) + " 0 0 1 " + p(7, 11) + " Z"
                                + " M " + p(8, 11) + " L " + p(8, 7.5) + " A " + p(4, 4) + " 0 0 1 " + p(16, 7.5)
                                + " L " + p(16, 11) + " M " + p(12, 15) + " L " + p(12, 17)
                    case "eye":
                        return eye
                    case "eyeOff":
                        return eye + " M " + p(4, 4) + " L " + p(20, 20)
                    default:
                        return circle(12, 8, 4) + " M " + p(4.5, 20.5) + " C " + p(4.5, 16.5) + " " + p(8, 14.5) + " "
                                + p(12, 14.5) + " C " + p(16, 14.5) + " " + p(19.5, 16.5) + " " + p(19.5, 20.5)
                    }
                }
            }
        }
    }
}
