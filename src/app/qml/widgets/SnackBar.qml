import QtQuick
import CorvaneStyle
import Corvane

// A floating message at the bottom of its parent. show() replaces whatever it
// shows now, so there is never more than one.
Item {
    id: bar

    // The text of the message on screen ("" when hidden).
    readonly property string text: label.text
    readonly property bool shown: state === "shown"
    // Colours of the message on screen when it brings its own (undefined:
    // the theme's inverse surface, which follows a change of theme).
    property var messageFill
    property var messageInk
    readonly property color fill: messageFill !== undefined ? messageFill : PaletteScope.colors.inverseSurface
    readonly property color ink: messageInk !== undefined ? messageInk : PaletteScope.colors.inverseInk

    function show(message, durationMs, fillColor, inkColor) {
        label.text = message
        messageFill = fillColor
        messageInk = inkColor
        timer.interval = durationMs > 0 ? durationMs : 4000
        timer.restart()
        state = "shown"
    }

    function dismiss() {
        timer.stop()
        state = ""
    }

    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    anchors.margins: 16
    height: box.height
    z: 100
    visible: opacity > 0
    opacity: 0

    states: State {
        name: "shown"
        PropertyChanges { target: bar; opacity: 1 }
    }
    transitions: Transition {
        NumberAnimation { property: "opacity"; duration: 150 }
    }

    Timer {
        id: timer
        onTriggered: bar.state = ""
    }

    Rectangle {
        id: box
        objectName: bar.objectName.length > 0 ? bar.objectName + "_box" : ""
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 560)
        height: label.implicitHeight + 28
        radius: 10
        color: bar.fill

        Label {
            id: label
            objectName: bar.objectName.length > 0 ? bar.objectName + "_text" : ""
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            color: bar.ink
        }
    }
}
