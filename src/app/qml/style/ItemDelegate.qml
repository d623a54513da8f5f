import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T

// A list tile: 16 at the sides, at least 12 above and below; the selected
// (highlighted) tile takes the accent colour.
T.ItemDelegate {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    // A list row is pressed like a button by a screen reader too.
    Accessible.onPressAction: control.clicked()

    horizontalPadding: 16
    verticalPadding: 12
    spacing: 16
    font.pixelSize: 16
    icon.width: 24
    icon.height: 24
    icon.color: control.highlighted ? control.palette.highlight : control.palette.placeholderText

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        alignment: control.display === IconLabel.IconOnly || control.display === IconLabel.TextUnderIcon
                   ? Qt.AlignCenter : Qt.AlignLeft
        icon: control.icon
        text: control.text
        font: control.font
        color: control.highlighted ? control.palette.highlight : control.palette.windowText
        opacity: control.enabled ? 1 : 0.38
    }

    background: Rectangle {
        implicitHeight: 48
        color: control.down || control.hovered
               ? Qt.rgba(control.palette.windowText.r, control.palette.windowText.g, control.palette.windowText.b,
                         control.down ? 0.10 : 0.05)
               : "transparent"

        FocusFrame {
            anchors.fill: parent
            radius: 12
            page: control.palette.window
            visible: control.visualFocus
        }
    }
}
