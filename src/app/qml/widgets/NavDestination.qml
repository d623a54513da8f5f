import QtQuick
import CorvaneStyle
import Corvane

// A destination of the navigation bar or rail: the icon on a pill that takes
// the accent's tint when selected, the label below.
AbstractButton {
    id: item

    property string iconName
    property bool selected: false
    readonly property appPalette colors: AppContext.theme.palette

    implicitWidth: 80
    implicitHeight: 72
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.selected: selected

    contentItem: Column {
        topPadding: 8
        spacing: 4

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 32
            radius: 16
            color: item.selected ? item.colors.tint(item.colors.accent) : "transparent"

            AppIcon {
                anchors.centerIn: parent
                name: item.iconName
                size: 24
                color: item.selected ? item.colors.accent : item.colors.textSecondary
            }
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: item.text
            font.pixelSize: 12
            font.weight: item.selected ? Font.Bold : Font.Medium
            color: item.selected ? item.colors.textPrimary : item.colors.textSecondary
        }
    }

    background: Item {
        ControlFocusRing {
            control: item
            radius: 16
        }
    }
}
