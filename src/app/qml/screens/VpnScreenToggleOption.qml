import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// A compact switch row of the single-column layout: the label and a small
// switch on a muted rounded plate. The switch does not flip by itself; it
// shows `checked` and asks for the other value.
FocusHighlight {
    id: option

    property string label
    property bool checked: false
    // The object name of the switch itself.
    property string switchName
    readonly property appPalette colors: PaletteScope.colors

    signal toggled(bool value)

    radius: 12
    implicitHeight: plate.implicitHeight

    Rectangle {
        id: plate
        anchors.fill: parent
        implicitHeight: 48
        radius: 12
        color: option.colors.surfaceMuted

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 6
            spacing: 4

            Label {
                Layout.fillWidth: true
                text: option.label
                font.pixelSize: AppContext.theme.bodySmall.pixelSize
                font.weight: Font.DemiBold
                color: option.colors.textPrimary
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            Switch {
                id: toggle
                objectName: option.switchName
                // 28 pixels high.
                padding: 0
                scale: 28 / 32
                checkable: false
                checked: option.checked
                focusPolicy: Qt.StrongFocus
                Accessible.name: option.label
                onClicked: option.toggled(!option.checked)
            }
        }
    }
}
