import QtQuick
import CorvaneStyle
import Corvane

// The app bar of a secondary screen: its title centred, an optional back
// button at the start side and actions at the end side, a hairline below.
Item {
    id: bar

    property string title
    property bool showBack: false
    // The object name of the back button, for automation.
    property string backName
    property string backTooltip
    default property alias actions: trailing.data
    readonly property appPalette colors: AppContext.theme.palette

    signal back()

    implicitHeight: 56

    Rectangle {
        anchors.fill: parent
        color: bar.colors.background
    }

    ToolButton {
        id: backButton
        objectName: bar.backName
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.showBack
        ToolTip.text: bar.backTooltip
        ToolTip.visible: hovered && bar.backTooltip.length > 0
        Accessible.name: bar.backTooltip
        onClicked: bar.back()

        contentItem: Item {
            implicitWidth: 24
            implicitHeight: 24
            AppIcon {
                anchors.centerIn: parent
                name: "back"
                size: 24
                color: bar.colors.textPrimary
            }
        }
    }

    Label {
        objectName: bar.objectName.length > 0 ? bar.objectName + "_title" : ""
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * Math.max(backButton.width, trailing.width) - 48)
        text: bar.title
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 20
        font.weight: Font.Bold
        color: bar.colors.textPrimary
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: bar.colors.border
    }
}
