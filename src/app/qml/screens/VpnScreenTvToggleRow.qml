import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// A switch row of the two-pane layout: the whole 52-pixel row is one button
// that asks for the other value; the switch in it only shows `checked` and
// takes neither pointer input nor focus.
DpadActivatable {
    id: row

    property string text
    property bool checked: false
    readonly property appPalette colors: PaletteScope.colors

    signal toggled(bool value)

    radius: 12
    label: text
    // Two lines where a long label needs them (Arabic in a narrow window).
    implicitHeight: Math.max(52, rowLabel.implicitHeight + 16)
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked

    onActivated: row.toggled(!row.checked)

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: row.colors.surfaceMuted

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 10
            spacing: 8

            Label {
                id: rowLabel
                Layout.fillWidth: true
                text: row.text
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: row.colors.textPrimary
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
            }

            Switch {
                padding: 0
                checkable: false
                checked: row.checked
                focusPolicy: Qt.NoFocus
                activeFocusOnTab: false
                // The row is the control a screen reader reads.
                Accessible.ignored: true
                // Clicks go through to the row.
                containmentMask: QtObject {
                    function contains(point: point): bool {
                        return false
                    }
                }
            }
        }
    }
}
