import QtQuick
import CorvaneStyle

// The status line of the connection card: a new text cross-fades with the
// old one over 300 ms. The label showing the current text is "vpn_status_text".
Item {
    id: line

    property string text
    property int pixelSize: 18
    property color color: "white"
    property string lastText

    implicitWidth: Math.max(current.implicitWidth, previous.implicitWidth)
    implicitHeight: current.implicitHeight

    Component.onCompleted: lastText = text
    onTextChanged: {
        previous.text = lastText
        lastText = text
        crossFade.restart()
    }

    Label {
        id: previous
        width: line.width
        opacity: 0
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        font.pixelSize: line.pixelSize
        font.weight: Font.Bold
        font.letterSpacing: 0.5
        color: line.color
    }
    Label {
        id: current
        objectName: "vpn_status_text"
        width: line.width
        text: line.text
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        font: previous.font
        color: line.color
    }
    ParallelAnimation {
        id: crossFade
        NumberAnimation { target: previous; property: "opacity"; from: 1; to: 0; duration: 300 }
        NumberAnimation { target: current; property: "opacity"; from: 0; to: 1; duration: 300 }
    }
}
