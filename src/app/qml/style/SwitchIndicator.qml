import QtQuick
import QtQuick.Templates as T

// The switch's track and thumb, shared by Switch and SwitchDelegate.
Rectangle {
    id: indicator

    required property T.AbstractButton control
    // Delegates ring the whole row instead.
    property bool ringed: true

    implicitWidth: 52
    implicitHeight: 32
    radius: 16
    color: !control.enabled ? control.palette.midlight
           : control.checked ? control.palette.highlight : control.palette.base
    border.width: control.checked ? 0 : 2
    border.color: !control.enabled ? control.palette.midlight : control.palette.mid

    Rectangle {
        readonly property real size: indicator.control.down ? 28 : indicator.control.checked ? 24 : 16
        width: size
        height: size
        radius: size / 2
        anchors.verticalCenter: parent.verticalCenter
        x: indicator.control.checked !== indicator.control.mirrored
           ? parent.width - width - (parent.height - height) / 2
           : (parent.height - height) / 2
        color: !indicator.control.enabled ? indicator.control.palette.mid
               : indicator.control.checked ? indicator.control.palette.highlightedText : indicator.control.palette.mid

        Behavior on x {
            enabled: !indicator.control.down
            NumberAnimation { duration: 120 }
        }
    }

    FocusFrame {
        anchors.fill: parent
        anchors.margins: -4
        radius: parent.radius + 4
        page: indicator.control.palette.window
        visible: indicator.ringed && indicator.control.visualFocus
    }
}
