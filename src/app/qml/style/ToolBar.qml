import QtQuick
import QtQuick.Templates as T

// The app bar: page background, no shadow, 56 high.
T.ToolBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    horizontalPadding: 8
    font.pixelSize: 20
    font.weight: Font.Bold
    font.letterSpacing: -0.3

    background: Rectangle {
        implicitHeight: 56
        color: control.palette.window
    }
}
