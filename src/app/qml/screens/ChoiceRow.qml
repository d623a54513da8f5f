import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// One choice of a dialog: a radio mark, an optional icon, the title and an
// optional subtitle.
ItemDelegate {
    id: choice

    property string title
    property string subtitle
    property string iconName
    property bool selected: false
    readonly property appPalette colors: AppContext.theme.palette

    width: parent ? parent.width : implicitWidth
    horizontalPadding: 8
    focusPolicy: Qt.StrongFocus
    text: title
    // Read with its checked state: checked while it is the current choice.
    checkable: true
    checked: selected
    onToggled: checked = Qt.binding(() => choice.selected)

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: choice.colors.textPrimary
            opacity: choice.down ? 0.10 : choice.hovered || choice.visualFocus ? 0.06 : 0
        }
        ControlFocusRing {
            control: choice
            radius: 12
        }
    }

    contentItem: RowLayout {
        spacing: 16

        Rectangle {
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 20
            implicitHeight: 20
            radius: 10
            color: "transparent"
            border.width: 2
            border.color: choice.selected ? choice.colors.accent : choice.colors.textSecondary

            Rectangle {
                anchors.centerIn: parent
                width: 10
                height: 10
                radius: 5
                color: choice.colors.accent
                visible: choice.selected
            }
        }
        AppIcon {
            Layout.alignment: Qt.AlignVCenter
            visible: choice.iconName.length > 0
            name: choice.iconName
            size: 22
            color: choice.colors.textSecondary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: choice.title
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: choice.colors.textPrimary
            }
            Label {
                Layout.fillWidth: true
                visible: choice.subtitle.length > 0
                text: choice.subtitle
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: 13
                color: choice.colors.textSecondary
            }
        }
    }
}
