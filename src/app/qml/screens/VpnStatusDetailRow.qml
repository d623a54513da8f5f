import QtQuick
import CorvaneStyle
import Corvane

// One row of the connection card's details: the label at the start (at most
// half the row), the value at the end after an optional leading text (the
// flag). The value label carries `valueName` as its objectName.
Item {
    id: row

    property string label
    property string value
    property string valueName
    // Shown before the value; "" for none.
    property string leading
    property bool tv: false
    property color foreground: "white"

    implicitWidth: 440
    implicitHeight: Math.max(36, labelText.implicitHeight, valueText.implicitHeight)

    Label {
        id: labelText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, row.width / 2)
        text: row.label
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: row.tv ? 14 : AppContext.theme.bodySmall.pixelSize
        font.weight: Font.DemiBold
        color: row.foreground
    }

    Row {
        id: valueBox
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Text {
            id: leadingText
            anchors.verticalCenter: parent.verticalCenter
            visible: row.leading.length > 0
            text: row.leading
            textFormat: Text.PlainText
            font.pixelSize: 16
            color: row.foreground
        }

        Label {
            id: valueText
            objectName: row.valueName
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, row.width - labelText.width - 12
                                                        - (leadingText.visible ? leadingText.width + valueBox.spacing : 0)))
            text: row.value
            // Place names and addresses come from the backend and the
            // network: never markup, and no scan for it on each change.
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignRight
            font.pixelSize: row.tv ? 16 : AppContext.theme.bodyMedium.pixelSize
            font.weight: Font.Bold
            color: row.foreground
        }
    }
}
