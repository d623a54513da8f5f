import QtQuick
import QtQuick.Templates as T

// Accent on a track in the border colour; a sweeping segment when the
// progress is unknown.
T.ProgressBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    contentItem: Item {
        implicitWidth: 200
        implicitHeight: 4
        clip: true

        Rectangle {
            radius: 2
            height: parent.height
            width: control.indeterminate ? parent.width * 0.3 : control.visualPosition * parent.width
            x: control.mirrored && !control.indeterminate ? parent.width - width : 0
            color: control.palette.highlight

            NumberAnimation on x {
                running: control.indeterminate && control.visible
                loops: Animation.Infinite
                from: -control.availableWidth * 0.3
                to: control.availableWidth
                duration: 1200
            }
        }
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 4
        y: (control.height - height) / 2
        height: 4
        radius: 2
        color: control.palette.midlight
    }
}
