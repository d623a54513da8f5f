import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T

// The floating action button: a brand-filled circle, no shadow.
T.RoundButton {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: 16
    spacing: 8
    font.pixelSize: 15
    font.weight: Font.Bold
    icon.width: 24
    icon.height: 24
    icon.color: control.flat ? control.palette.highlight : control.palette.buttonText

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: control.flat ? control.palette.highlight : control.palette.buttonText
        opacity: control.enabled ? 1 : 0.38
    }

    background: Item {
        implicitWidth: 56
        implicitHeight: 56

        Rectangle {
            anchors.fill: parent
            radius: control.radius
            visible: !control.flat || control.down || control.hovered
            opacity: control.enabled ? 1 : 0.38
            color: control.flat
                   ? Qt.rgba(control.palette.highlight.r, control.palette.highlight.g,
                             control.palette.highlight.b, control.down ? 0.16 : 0.08)
                   : control.down ? control.palette.light : control.palette.button
            border.width: !control.flat && control.palette.linkVisited.a > 0 ? 1 : 0
            border.color: control.palette.linkVisited
        }
        FocusFrame {
            anchors.fill: parent
            radius: control.radius
            page: control.palette.window
            visible: control.visualFocus
        }
    }
}
