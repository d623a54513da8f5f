import QtQuick
import QtQuick.Shapes
import QtQuick.Templates as T

// The check box square, shared by CheckBox and CheckDelegate.
Rectangle {
    id: indicator

    required property T.AbstractButton control
    required property int checkState
    // Delegates ring the whole row instead.
    property bool ringed: true
    readonly property bool on: checkState !== Qt.Unchecked

    implicitWidth: 18
    implicitHeight: 18
    radius: 2
    color: on ? control.palette.highlight : "transparent"
    border.width: on ? 0 : 1.5
    border.color: control.palette.mid
    opacity: control.enabled ? 1 : 0.38

    Shape {
        anchors.fill: parent
        visible: indicator.checkState === Qt.Checked
        ShapePath {
            strokeColor: indicator.control.palette.highlightedText
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            startX: 4; startY: 9.5
            PathLine { x: 7.5; y: 13 }
            PathLine { x: 14; y: 5.5 }
        }
    }
    Rectangle {
        anchors.centerIn: parent
        width: 10
        height: 2
        visible: indicator.checkState === Qt.PartiallyChecked
        color: indicator.control.palette.highlightedText
    }

    FocusFrame {
        anchors.fill: parent
        anchors.margins: -6
        radius: 6
        page: indicator.control.palette.window
        visible: indicator.ringed && indicator.control.visualFocus
    }
}
