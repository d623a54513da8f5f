import QtQuick
import CorvaneStyle
import Corvane

// A tool button showing one of the line icons, with a tooltip that also names
// it for assistive technology.
ToolButton {
    id: button

    property string iconName
    property real iconSize: 24
    property color iconColor: AppContext.theme.palette.textPrimary
    property string tooltip

    ToolTip.text: tooltip
    ToolTip.visible: hovered && tooltip.length > 0
    Accessible.name: tooltip

    contentItem: Item {
        implicitWidth: button.iconSize
        implicitHeight: button.iconSize
        AppIcon {
            anchors.centerIn: parent
            name: button.iconName
            size: button.iconSize
            color: button.iconColor
        }
    }
}
