import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T

// A brand-filled button (elevated / filled); `flat` makes it a text button.
// Colours come from the palette roles the theme sets (see AppScope.qml).
T.Button {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    horizontalPadding: flat ? 12 : 28
    verticalPadding: flat ? 10 : 15
    spacing: 8
    font.pixelSize: flat ? 14 : 15
    font.weight: flat ? Font.DemiBold : Font.Bold
    font.letterSpacing: flat ? 0 : 0.1
    icon.width: 20
    icon.height: 20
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
        implicitWidth: 64
        implicitHeight: 48

        Rectangle {
            anchors.fill: parent
            radius: 12
            visible: !control.flat || control.down || control.hovered
            opacity: control.enabled ? 1 : 0.38
            color: control.flat
                   ? Qt.rgba(control.palette.highlight.r, control.palette.highlight.g,
                             control.palette.highlight.b, control.down ? 0.16 : 0.08)
                   : control.down ? control.palette.light
                   : control.hovered ? Qt.tint(control.palette.button,
                                               Qt.rgba(control.palette.buttonText.r, control.palette.buttonText.g,
                                                       control.palette.buttonText.b, 0.08))
                   : control.palette.button
            // The brand edge (linkVisited) is transparent unless the fill melts into the page.
            border.width: !control.flat && control.palette.linkVisited.a > 0 ? 1 : 0
            border.color: control.palette.linkVisited
        }
        FocusFrame {
            anchors.fill: parent
            radius: 12
            page: control.palette.window
            visible: control.visualFocus
        }
    }
}
