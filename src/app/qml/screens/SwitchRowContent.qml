import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// The content of a settings switch row: icon, title and subtitle, with room
// for the control's switch at the end.
RowLayout {
    id: content

    property bool controlEnabled: true
    // The room the control's switch takes at the end.
    property real indicatorWidth: 0
    property string iconName
    property string title
    property string subtitle
    property string subtitleName
    readonly property appPalette colors: AppContext.theme.palette

    spacing: 16

    AppIcon {
        Layout.alignment: Qt.AlignVCenter
        name: content.iconName
        size: 24
        color: content.colors.textSecondary
        opacity: content.controlEnabled ? 1 : 0.38
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            Layout.fillWidth: true
            text: content.title
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: content.colors.textPrimary
        }
        Label {
            objectName: content.subtitleName
            Layout.fillWidth: true
            text: content.subtitle
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: content.colors.textSecondary
        }
    }
    Item {
        Layout.preferredWidth: content.indicatorWidth
        Layout.preferredHeight: 1
    }
}
