import QtQuick
import CorvaneStyle
import Corvane

// The outlined button: text colour on no fill, a 1-pixel edge in the outline
// grey, radius 12, 24 × 14 inner spacing, text 15 weight 600. (A plain Button
// is the brand-filled one; `flat: true` makes it a text button.)
Button {
    id: control

    horizontalPadding: 24
    verticalPadding: 14
    font.pixelSize: 15
    font.weight: Font.DemiBold

    contentItem: Text {
        text: control.text
        font: control.font
        color: PaletteScope.colors.textPrimary
        opacity: control.enabled ? 1 : 0.38
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 48
        radius: 12
        color: control.down || control.hovered
               ? PaletteScope.colors.tint(PaletteScope.colors.textPrimary, control.down ? 0.12 : 0.06,
                                               PaletteScope.colors.background)
               : "transparent"
        border.width: 1
        border.color: PaletteScope.colors.outline
        opacity: control.enabled ? 1 : 0.38

        FocusRingPainter {
            anchors.fill: parent
            visible: control.visualFocus
            radius: 12
            outerColor: PaletteScope.colors.onBackground
            innerColor: PaletteScope.colors.background
        }
    }
}
