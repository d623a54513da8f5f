import QtQuick
import QtQuick.Templates as T

// A list row with the label at the start and the indicator at the end.
T.SwitchDelegate {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    // A row that toggles: read with its checked state, toggled by the reader.
    Accessible.onToggleAction: {
        control.toggle()
        control.toggled()
    }

    horizontalPadding: 16
    verticalPadding: 12
    spacing: 16
    font.pixelSize: 16

    indicator: SwitchIndicator {
        control: control
        ringed: false
        x: control.mirrored ? control.leftPadding : control.width - width - control.rightPadding
        y: control.topPadding + (control.availableHeight - height) / 2
    }

    contentItem: Text {
        leftPadding: control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: !control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: control.highlighted ? control.palette.highlight : control.palette.windowText
        opacity: control.enabled ? 1 : 0.38
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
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
