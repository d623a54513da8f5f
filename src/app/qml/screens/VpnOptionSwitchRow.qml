import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// A switch row of the VPN options: icon, title and hint, the switch at the end.
SwitchDelegate {
    id: row

    property string title
    property string hint
    // The objectName of the hint label.
    property string hintName
    // An AppIcon name.
    property string iconName
    readonly property appPalette colors: PaletteScope.colors

    horizontalPadding: 16
    verticalPadding: 12
    // Reached with Tab; named by its title, with the hint as its description.
    focusPolicy: Qt.StrongFocus
    text: title
    Accessible.name: title
    Accessible.description: hint

    // The section's focus highlight draws the focus ring: only the press and hover tints here.
    background: Rectangle {
        implicitHeight: 48
        radius: 16
        color: row.colors.textPrimary
        opacity: row.down ? 0.10 : row.hovered ? 0.05 : 0
    }

    contentItem: RowLayout {
        spacing: 16

        AppIcon {
            Layout.alignment: Qt.AlignVCenter
            name: row.iconName
            size: 24
            color: row.colors.textSecondary
            opacity: row.enabled ? 1 : 0.38
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: row.title
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: row.colors.textPrimary
            }
            Label {
                objectName: row.hintName
                Layout.fillWidth: true
                text: row.hint
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                lineHeightMode: Text.ProportionalHeight
                lineHeight: 1.35
                font.pixelSize: 13
                color: row.colors.textSecondary
            }
        }
        // The switch is drawn here.
        Item {
            Layout.preferredWidth: row.indicator ? row.indicator.width : 0
            Layout.preferredHeight: 1
        }
    }
}
