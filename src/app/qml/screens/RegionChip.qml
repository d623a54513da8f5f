import QtQuick
import CorvaneStyle
import Corvane

// A filter chip of the region strip: brand-filled with a bold label while
// selected, a bordered surface chip otherwise. Choosing a selected chip
// chooses it again; it never clears the selection.
FocusHighlight {
    id: chip

    property string label
    property bool selected: false
    readonly property appPalette colors: PaletteScope.colors

    signal chosen()

    radius: 20
    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    Button {
        id: button
        anchors.fill: parent
        focusPolicy: Qt.StrongFocus
        horizontalPadding: 16
        verticalPadding: 8
        text: chip.label
        Accessible.name: chip.label
        Accessible.checkable: true
        Accessible.checked: chip.selected

        contentItem: Label {
            text: button.text
            font.pixelSize: 13
            font.weight: chip.selected ? Font.Bold : Font.Medium
            color: chip.selected ? chip.colors.onBrand : chip.colors.textPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 36
            radius: 20
            color: chip.selected ? (button.down ? chip.colors.brandPartner : chip.colors.brand)
                                 : (button.down || button.hovered
                                    ? chip.colors.tint(chip.colors.textPrimary, 0.06, chip.colors.surface)
                                    : chip.colors.surface)
            border.width: chip.selected ? (chip.colors.hasBrandOutline ? 1 : 0) : 1
            border.color: chip.selected ? chip.colors.brandEdge : chip.colors.border
        }

        onClicked: chip.chosen()
    }
}
