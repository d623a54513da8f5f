import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// Tells the user that connecting by itself failed, and why.
Rectangle {
    id: notice

    property string reason
    readonly property appPalette colors: PaletteScope.colors

    objectName: "auto_connect_failed"
    implicitHeight: row.implicitHeight + 32
    radius: 16
    color: colors.surface
    border.width: 1
    border.color: colors.border

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        AppIcon {
            Layout.alignment: Qt.AlignTop
            name: "info"
            size: 22
            color: notice.colors.textSecondary
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Label {
                Layout.fillWidth: true
                text: AppContext.l10n.tr("autoConnectFailed", AppContext.l10n.revision)
                font.weight: Font.Bold
                color: notice.colors.textPrimary
                lineHeight: 1.35
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "auto_connect_failed_reason"
                Layout.fillWidth: true
                text: notice.reason
                color: notice.colors.textPrimary
                lineHeight: 1.35
                wrapMode: Text.Wrap
            }
        }
    }
}
