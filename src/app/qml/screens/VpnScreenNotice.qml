import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// One line of information under the card: the host only simulates tunnels
// (a demo without the tunnel service), or what the user does is not kept.
// The text's objectName is the notice's with "_text" added.
RowLayout {
    id: notice

    property alias text: label.text
    readonly property appPalette colors: AppContext.theme.palette

    spacing: 8

    AppIcon {
        Layout.alignment: Qt.AlignTop
        name: "info"
        size: 18
        color: notice.colors.textSecondary
    }
    Label {
        id: label
        objectName: notice.objectName.length > 0 ? notice.objectName + "_text" : ""
        Layout.fillWidth: true
        color: notice.colors.textSecondary
        wrapMode: Text.Wrap
    }
}
