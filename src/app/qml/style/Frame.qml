import QtQuick
import QtQuick.Templates as T

// A card: surface, radius 14, a 1-pixel edge in the border colour, no shadow,
// 5 pixels of margin above and below.
T.Frame {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    padding: 16
    topInset: 5
    bottomInset: 5
    topPadding: 21
    bottomPadding: 21

    background: Rectangle {
        color: control.palette.alternateBase
        radius: 14
        border.width: 1
        border.color: control.palette.midlight
    }
}
