import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T

// An app bar action: a 22-pixel icon (or a short label) in the text colour.
T.ToolButton {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: 9
    spacing: 6
    font.pixelSize: 14
    font.weight: Font.DemiBold
    icon.width: 22
    icon.height: 22
    icon.color: control.palette.windowText

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: control.palette.windowText
        opacity: control.enabled ? 1 : 0.38
    }

    background: Item {
        implicitWidth: 40
        implicitHeight: 40

        Rectangle {
            anchors.fill: parent
            radius: Math.min(width, height) / 2
            visible: control.down || control.hovered || control.checked
            color: Qt.rgba(control.palette.windowText.r, control.palette.windowText.g,
                           control.palette.windowText.b, control.down ? 0.12 : 0.08)
        }
        FocusFrame {
            anchors.fill: parent
            radius: Math.min(width, height) / 2
            page: control.palette.window
            visible: control.visualFocus
        }
    }
}
