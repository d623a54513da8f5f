import QtQuick
import CorvaneStyle
import Corvane

// A settings section's title: small, upper-cased, spaced, secondary colour.
Label {
    property alias reveal: fade

    leftPadding: 20
    rightPadding: 20
    topPadding: 16
    bottomPadding: 4
    horizontalAlignment: Text.AlignLeft
    font.pixelSize: 12
    font.weight: 700
    font.letterSpacing: 1.2
    font.capitalization: Font.AllUppercase
    color: AppContext.theme.palette.textSecondary
    opacity: fade.value

    Reveal {
        id: fade
        duration: 300
        easingType: Easing.OutQuad
    }
}
