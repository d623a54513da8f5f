import QtQuick
import Corvane

// The focus ring of a control that draws its own background (rows, cards):
// laid over the control while it has the keyboard focus and the user moves
// with the keyboard, in the same two tones as FocusRing.
FocusRingPainter {
    required property Item control

    objectName: "focus_ring"
    anchors.fill: parent
    visible: control.activeFocus && AppContext.focusHighlight.keyboard
    outerColor: PaletteScope.colors.onBackground
    innerColor: PaletteScope.colors.background
}
