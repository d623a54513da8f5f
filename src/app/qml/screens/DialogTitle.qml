import QtQuick
import CorvaneStyle
import Corvane

// A dialog's title: 20 pixels, bold, at the start side.
Label {
    width: parent ? parent.width : implicitWidth
    horizontalAlignment: Text.AlignLeft
    wrapMode: Text.Wrap
    font.pixelSize: 20
    font.weight: Font.Bold
    color: AppContext.theme.palette.textPrimary
}
