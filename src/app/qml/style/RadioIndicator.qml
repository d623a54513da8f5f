import QtQuick
import QtQuick.Templates as T

// The radio ring and dot, shared by RadioButton and RadioDelegate.
Rectangle {
    id: indicator

    required property T.AbstractButton control
    // Delegates ring the whole row instead.
    property bool ringed: true
    readonly property color ink: !control.enabled ? control.palette.midlight
                                 : control.checked ? control.palette.highlight : control.palette.placeholderText

    implicitWidth: 20
    implicitHeight: 20
    radius: 10
    color: "transparent"
    border.width: 2
    border.color: ink

    Rectangle {
        anchors.centerIn: parent
        width: 10
        height: 10
        radius: 5
        color: indicator.ink
        visible: indicator.control.checked
    }

    FocusFrame {
        anchors.fill: parent
        anchors.margins: -6
        radius: 16
        page: indicator.control.palette.window
        visible: indicator.ringed && indicator.control.visualFocus
    }
}
