import QtQuick
import CorvaneStyle
import Corvane

// A destination of the television rail: the icon in the first 48 pixels,
// then the label; focused it is inverted and grows a little, selected it is
// brand-filled.
FocusScope {
    id: item

    property string destination
    property string iconName
    property string label
    property bool selected: false
    property bool expanded: false
    // While a destination is opening the focus look is held back.
    property bool opening: false
    readonly property bool focusedLook: activeFocus && !opening
    readonly property appPalette colors: AppContext.theme.palette

    signal tapped()

    objectName: "tv_rail_" + destination
    width: expanded ? 208 : 48
    height: 48
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selected: selected

    Behavior on width { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

    transform: Scale {
        origin.x: item.LayoutMirroring.enabled ? item.width : 0
        origin.y: item.height / 2
        xScale: item.focusedLook ? 1.06 : 1
        yScale: xScale
    }

    Rectangle {
        anchors.fill: parent
        radius: 14
        clip: true
        color: item.focusedLook ? item.colors.textPrimary : item.selected ? item.colors.brand : "transparent"
        border.width: !item.focusedLook && item.selected && item.colors.hasBrandOutline ? 1 : 0
        border.color: item.colors.brandEdge

        AppIcon {
            x: item.LayoutMirroring.enabled ? parent.width - 48 + 12 : 12
            anchors.verticalCenter: parent.verticalCenter
            name: item.iconName
            size: 24
            color: item.focusedLook ? item.colors.background : item.selected ? item.colors.onBrand
                                                                               : item.colors.textPrimary
        }
        Label {
            anchors.left: parent.left
            anchors.leftMargin: 48
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: item.label
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideNone
            clip: true
            maximumLineCount: 1
            font.pixelSize: 16
            font.weight: item.selected ? Font.Bold : Font.DemiBold
            color: item.focusedLook ? item.colors.background : item.selected ? item.colors.onBrand
                                                                               : item.colors.textPrimary
        }
    }

    TapHandler {
        onTapped: item.tapped()
    }
}
